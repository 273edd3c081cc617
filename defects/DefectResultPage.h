// The result page of the defect search: the defective files found in the target folder, and a
// deletion list of those the user wants to put into the trash.
#pragma once

#include <QObject>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;

namespace app {
class TFormHaupt;
}  // namespace app
namespace ui {
class PreviewWindow;
class TFileListBox;
}  // namespace ui

namespace defects {

class DefectResultPage : public QObject {
  Q_OBJECT
 public:
  // Builds the page into the upper area's page "ErgebnisDefekt" and takes over the defect tab's
  // button "Ergebnis betrachten"; the defect tab must exist.
  explicit DefectResultPage(app::TFormHaupt& form);

  void ApplyLanguage();

  // Shows the page in place of the folder view, or hides it again.
  void BitBtn_DDS03Click();
  void SpeedButton_Def1Click();  // back to the folder view
  void SpeedButton_Def2Click();  // remove the current entry of the deletion list
  void SpeedButton_Def3Click();  // add the marked found files
  void SpeedButton_Def4Click();  // move the listed files into the trash
  void SpeedButton_Def5Click();  // empty the deletion list
  void FileListBox_Def1DblClick(QListWidgetItem* item);
  void PMenu02_ADMClick();
  void PMenu02_VSClick();  // the preview of the found list's current file

  // Re-reads the found list, after something else changed the target folder.
  void UpdateFoundList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    std::string folder;  // ends with the separator
    std::string name;
  };

  void BuildPage();
  void BuildPopupMenu();
  void BuildPreview();
  // Places the controls for a page that is dW wider and dH higher than at the design size.
  void Place(int dW, int dH);
  void ShowPage();
  void HidePage();
  bool DeletionListEmpty() const;
  std::vector<Entry> DeletionList() const;
  void SetRow(int row, const Entry& entry);
  void ClearDeletionList();

  app::TFormHaupt& form_;
  QWidget* page_ = nullptr;
  QPushButton* bitBtnDDS01_ = nullptr;
  QPushButton* bitBtnDDS03_ = nullptr;
  QLabel* panelDef1_ = nullptr;
  QLabel* panelDef2_ = nullptr;
  QTableWidget* stringGridDef1_ = nullptr;
  ui::TFileListBox* fileListBoxDef1_ = nullptr;
  QToolButton* speedButtonDef1_ = nullptr;
  QToolButton* speedButtonDef2_ = nullptr;
  QToolButton* speedButtonDef3_ = nullptr;
  QToolButton* speedButtonDef4_ = nullptr;
  QToolButton* speedButtonDef5_ = nullptr;
  QMenu* popupMenu2_ = nullptr;
  QAction* pMenu02VS_ = nullptr;
  ui::PreviewWindow* preview_ = nullptr;
};

}  // namespace defects
