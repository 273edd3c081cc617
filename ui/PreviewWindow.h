// A preview that follows the current line of a result list, as a file manager's quick look does:
// the picture scaled to fit, its size in pixels and bytes, and for a damaged picture as much as
// decodes with the reason; side by side with a second picture the line names, where the list has
// one (the picture its group keeps). The pictures are decoded off the window thread.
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

// The picture a preview shows to the left of a line's own: its file (empty, or the line's own
// file, for none) and the catalogue text its name is filled into.
struct PreviewBeside {
  std::function<std::string(const QListWidgetItem*)> pathOf;
  int captionId = 0;
};

class PreviewWindow : public QWidget {
  Q_OBJECT
 public:
  // The file of a list's line; empty for a line that names none.
  using PathOfLine = std::function<std::string(const QListWidgetItem*)>;

  // A tool window of the owner's main window, hidden until opened.
  PreviewWindow(DialogOwner& owner, QListWidget* list, PathOfLine pathOf,
                PreviewBeside beside = {});

  // Shows the window on the list's current line and raises it; the space bar on the list does too.
  void Open();
  void ApplyLanguage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A picture with its name and facts, and the request it waits for.
  struct Column {
    QWidget* box = nullptr;
    QLabel* image = nullptr;
    QLabel* name = nullptr;
    QLabel* facts = nullptr;
    std::string path;
    std::uint64_t awaited = 0;
    int slot = 0;
  };

  Column MakeColumn(const char* suffix, int slot);
  void ShowCurrentLine();
  // Empties the column for a new file and asks for its picture.
  void Show(Column& column, const std::string& path, const QString& name);
  void Request(Column& column);
  void ShowLoaded(std::uint64_t ticket, const QImage& image, const PictureFacts& facts);
  QString FactsText(const PictureFacts& facts) const;

  DialogOwner& owner_;
  QListWidget* list_;
  PathOfLine pathOf_;
  PreviewBeside beside_;
  PictureLoader loader_;
  Column own_;
  Column kept_;
  // Set while the window shows what it shows now; cleared to have it all read again.
  bool shown_ = false;
};

}  // namespace ui
