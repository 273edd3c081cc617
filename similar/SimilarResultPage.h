// The result page of the similar-picture search: each group with a small picture on every line,
// the picture kept first; the marking of the others and their deletion into the trash, as on the
// duplicate page; the preview beside the group's first picture.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/PictureLoader.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QWidget;

namespace app {
class TFormHaupt;
}
namespace ui {
class PreviewWindow;
}

namespace similar {

class SimilarTab;

class SimilarResultPage : public QObject {
  Q_OBJECT
 public:
  // Builds the page into the upper area's page `upperPage` and takes over the tab's button
  // "Ergebnis anzeigen"; it shows what each search of the tab found.
  SimilarResultPage(app::TFormHaupt& form, SimilarTab& tab, int upperPage);
  ~SimilarResultPage() override;

  void ApplyLanguage();

  void BitBtn_Sim03Click();  // shows the page in place of the folder view, or hides it again
  void BitBtn_Sim04Click();  // marks every picture of a group after its first
  void BitBtn_Sim05Click();  // moves the marked pictures into the trash
  void BitBtn_Sim06Click();  // empties the list
  void ListBox_Sim01DblClick();
  void PMenu04_VSClick();  // the preview of the current line beside its group's first

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowResult();
  // The line's text in the current language: the path and what is known of the picture.
  QString LineText(const QListWidgetItem* line) const;
  QString SummaryText() const;
  // Asks for the small pictures of the lines in view that have none yet.
  void RequestThumbnailsInView();
  void ShowThumbnail(std::uint64_t ticket, const QImage& image);
  void Place(int dW, int dH);
  void BuildPreview();

  app::TFormHaupt& form_;
  SimilarTab& tab_;
  int upperPage_;
  QWidget* page_ = nullptr;
  QListWidget* listBoxSim01_ = nullptr;
  QLabel* labelSim07_ = nullptr;
  QPushButton* bitBtnSim01_ = nullptr;
  QPushButton* bitBtnSim03_ = nullptr;
  QPushButton* bitBtnSim04_ = nullptr;
  QPushButton* bitBtnSim05_ = nullptr;
  QPushButton* bitBtnSim06_ = nullptr;
  QMenu* popupMenu4_ = nullptr;
  QAction* pMenu04VS_ = nullptr;
  ui::PreviewWindow* preview_ = nullptr;
  ui::PictureLoader loader_;
  // The line each thumbnail on its way is for, and the request each of the loader's slots holds.
  std::unordered_map<std::uint64_t, QPersistentModelIndex> awaited_;
  std::vector<std::uint64_t> slotTickets_;
};

}  // namespace similar
