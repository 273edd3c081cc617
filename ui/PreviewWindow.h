// A preview that follows the current line of a result list, as a file manager's quick look does:
// the picture scaled to fit, its size in pixels and bytes, and for a damaged picture as much as
// decodes with the reason. The picture is decoded off the window thread.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "ui/PictureLoader.h"

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace ui {

class DialogOwner;

class PreviewWindow : public QWidget {
  Q_OBJECT
 public:
  // The file of a list's line; empty for a line that names none.
  using PathOfLine = std::function<std::string(const QListWidgetItem*)>;

  // A tool window of the owner's main window, hidden until opened.
  PreviewWindow(DialogOwner& owner, QListWidget* list, PathOfLine pathOf);

  // Shows the window on the list's current line and raises it; the space bar on the list does too.
  void Open();
  void ApplyLanguage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowCurrentLine();
  void ShowLoaded(std::uint64_t ticket, const QImage& image, const PictureFacts& facts);
  QString FactsText(const PictureFacts& facts) const;

  DialogOwner& owner_;
  QListWidget* list_;
  PathOfLine pathOf_;
  PictureLoader loader_;
  QLabel* image_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* facts_ = nullptr;
  std::string shownPath_;
  std::uint64_t awaited_ = 0;
};

}  // namespace ui
