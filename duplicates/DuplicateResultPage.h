// The result page of the duplicate search: the blocks of identical files, the selection of the
// copies and their deletion into the trash.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

class QAction;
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

namespace duplicates {

// Puts all lines into the result list at once (a long list would otherwise be laid out line by
// line); each item keeps its line's bytes.
void FillResultList(QListWidget* list, const std::vector<std::string>& lines);
// The line of a result list item, byte for byte; empty for none.
std::string ResultLine(const QListWidgetItem* item);

// Selects every line of a result list after the first of its block; nothing is deselected.
void SelectAllButTheFirst(QListWidget* list);

// For each selected row of a result list (rows in ascending order), the row of its block that is
// to stay as the proof that the file is a copy: the first row of the block that is not selected,
// or, when the whole block is selected, its first row, which then stays itself. -1 for a selected
// empty line. Blocks are the runs of lines between empty lines.
std::vector<int> KeptLinesOfSelected(const QListWidget* list, const std::vector<int>& selected);

// The file of a result line as the search that listed it read it: given by a search that finds
// copies by their pictures, whose copies go only while both files are still as read.
using FoundAs = std::function<platform::FileIdentity(const QListWidgetItem*)>;

// "Markierte Dateien löschen" of a result list: asks, then moves each selected file into the
// trash that is, at that moment, still a copy of the line its block keeps, and drops the lines of
// the files that went. The others stay selected.
void TrashSelectedLines(app::TFormHaupt& form, QListWidget* list, const FoundAs& foundAs = {});

class DuplicateResultPage : public QObject {
  Q_OBJECT
 public:
  // Builds the page into the upper area's page "ErgebnisDuplikate" around the result list
  // ListBox_Dup02 and takes over the button "Ergebnis anzeigen"; the duplicates tab must exist.
  explicit DuplicateResultPage(app::TFormHaupt& form);

  void ApplyLanguage();

  // Shows the page in place of the folder view, or hides it again.
  void BitBtn_Dup04Click();
  void BitBtn_Dup01Click();  // select every path of a block after its first
  void BitBtn_Dup02Click();  // move the selected files into the trash
  void BitBtn_Dup06Click();  // empty the result list
  void ListBox_Dup02DblClick();
  void PMenu03_VSClick();  // the preview of the current line's file

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Places the controls for a page that is dW wider and dH higher than at the design size.
  void Place(int dW, int dH);
  // The list's context menu with its one entry, and the preview that follows the current line.
  void BuildPreview();

  app::TFormHaupt& form_;
  QWidget* page_ = nullptr;
  QListWidget* listBoxDup02_ = nullptr;
  QPushButton* bitBtnDup03_ = nullptr;
  QPushButton* bitBtnDup04_ = nullptr;
  QPushButton* bitBtnDup01_ = nullptr;
  QPushButton* bitBtnDup02_ = nullptr;
  QPushButton* bitBtnDup06_ = nullptr;
  QMenu* popupMenu3_ = nullptr;
  QAction* pMenu03VS_ = nullptr;
  ui::PreviewWindow* preview_ = nullptr;
};

}  // namespace duplicates
