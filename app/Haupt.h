// The main window: the folder view or a result page above, the job tabs below with the progress
// column beside them, menus, and the status bar that shows the hints.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramState.h"
#include "app/ProgressPacer.h"
#include "ui/Dialogs.h"
#include "ui/MessageDialog.h"

class QAction;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QTabWidget;

namespace defects {
class DefectResultPage;
class DefectsTab;
}  // namespace defects
namespace reduce {
class ReduceTab;
}
namespace duplicates {
class DuplicateResultPage;
class DuplicatesTab;
}  // namespace duplicates
namespace folders {
class FoldersTab;
}
namespace similar {
class SimilarResultPage;
class SimilarTab;
}  // namespace similar

namespace ui {
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
}  // namespace ui

namespace app {

inline constexpr const char* kVersion = "V1.22";
inline constexpr const char* kReleaseDate = "31.03.2002";
// The design's client width and the upper area's height in it; the result pages grow from these.
inline constexpr int kClientWidth = 722;
inline constexpr int kUpperAreaHeight = 260;

class TFormHaupt : public QMainWindow, public ui::DialogOwner {
  Q_OBJECT
 public:
  // Starts up over the given program folder: reads its settings, prepares its files and shows
  // the start folder. Nothing is written outside that folder.
  explicit TFormHaupt(const std::string& programDir, QWidget* parent = nullptr);
  ~TFormHaupt() override;

  // Builds what the first screen does not show: the tabs after the first with their progress
  // panels, the result pages and the dialogs, each in the current language. The window does it
  // by itself once its first frame is on the screen, so that it opens without waiting for them,
  // or at once when input reaches the program before that; later calls do nothing.
  void CompleteWindow();

  QWidget* Window() override { return this; }
  ProgramState& State() override { return state_; }
  const ProgramState& State() const { return state_; }

  // The catalogue text of id in the current language.
  QString LoadText(int id) const override;
  QString LanguageName() const;
  std::int32_t ShowMessage(const QString& text, ui::MessageKind kind, ui::DialogButtons buttons);
  void ShowError(const QString& text) override;
  // Tells the user once of the folders a walk could not read: the text of `headingId`, the first
  // few folders and how many more. Nothing when there are none.
  void ReportFoldersNotRead(const std::vector<std::string>& folders, int headingId);
  // Sets a control's short and long hint (tool tip and status bar text).
  static void SetHint(QWidget* control, const QString& hint);
  static void SetHint(QAction* action, const QString& hint);

  void BeginBusy();
  void EndBusy();
  // The collection step of a run: clears the work list, takes the current folder and collects
  // the tree's JPEG files (recursive) or the selected files. Folders the walk could not read are
  // reported before the run goes on with the rest. False, with the window idle again, when there
  // is nothing to do.
  bool CollectWorkList(bool recursive);
  // Lets the window handle what is pending (repaint, the Abort buttons) when at least
  // EventPacer's interval has passed since the last time, and always at the first call of a
  // run. Runs call it before every file.
  void ProcessEvents();

  // The framed box on tab `index` that holds the tab's controls.
  QWidget* TabBox(int index) const;
  QWidget* ColumnPage(int index) const;
  QWidget* UpperPage(int index) const;
  // The upper area shows page `index` of Notebook_Haupt01.
  void ShowUpperPage(int index);
  ui::TDirectoryListBox* DirectoryListBox1() const { return directoryListBox1_; }
  ui::TFileListBox* FileListBox1() const { return fileListBox1_; }
  QAction* MenuEntry(const char* name) const;
  // Opens a file with the application registered for its type (a name without a folder is
  // looked up in `folder`, the application's working folder); message 9001 when that fails.
  void OpenFile(const std::string& file, const std::string& folder);
  // Opens the folder view at the first of the absolute paths that is a folder or a file (a file
  // opens its folder) and selects the given files that lie there. Nothing changes when none is.
  void ShowStartPaths(const std::vector<std::string>& paths);
  // Shows what is on the disk now; a folder that is gone gives way to the nearest one left.
  void RefreshFolderView();

  void ApplyLanguage() override;

  // Handlers.
  void PageControl_Haupt1Change(int index);
  // Holds the design size and lets the result pages' controls follow the window's size.
  void FormResize();
  void HMenu_ProgEndeClick();
  void HMenu_HilfeClick();
  void HMenu_OPTClick();
  void HMenu_SpracheClick();
  // Openers of the folder chooser for the target fields of the first two tabs.
  void Image_DDS01Click();
  void Image_DV01Click();
  void PMenu01_ADMClick();
  void FileListBox1DblClick(QListWidgetItem* item);
  void BitBtn_DV02Click();  // the Abort buttons of the progress panels

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildMenus();
  void BuildUpperArea();
  void BuildFolderView(QWidget* page);
  void BuildLowerArea();
  // The tabs the first screen hides, with their columns, in the current language.
  void BuildLaterTabs();
  void BuildInfoTab();
  void SetCaption();
  void ConnectFolderChooserOpeners();
  // The section of the help file in the current language.
  std::string HelpTopic() const;
  // The help window's title in the current language.
  QString HelpTitle() const;
  void SetBusyControlsEnabled(bool enabled);
  // 722 × 473 below the menu bar, whose height follows its font.
  QSize DesignSize() const;
  void CentreOnScreen();

  ProgramState state_;
  bool busy_ = false;
  EventPacer eventPacer_;
  // The window was closed during a run: the run is cancelled and the window closes after it.
  bool closeAfterRun_ = false;
  bool centred_ = false;
  bool completionQueued_ = false;
  bool complete_ = false;
  QStackedWidget* notebookHaupt01_ = nullptr;
  QStackedWidget* notebookHaupt06_ = nullptr;
  QTabWidget* pageControlHaupt1_ = nullptr;
  ui::TDirectoryListBox* directoryListBox1_ = nullptr;
  ui::TDriveComboBox* driveComboBox1_ = nullptr;
  ui::TFileListBox* fileListBox1_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  std::unique_ptr<defects::DefectsTab> defectsTab_;
  std::unique_ptr<reduce::ReduceTab> reduceTab_;
  std::unique_ptr<duplicates::DuplicatesTab> duplicatesTab_;
  std::unique_ptr<folders::FoldersTab> foldersTab_;
  std::unique_ptr<similar::SimilarTab> similarTab_;
  std::unique_ptr<defects::DefectResultPage> defectResultPage_;
  std::unique_ptr<duplicates::DuplicateResultPage> duplicateResultPage_;
  std::unique_ptr<similar::SimilarResultPage> similarResultPage_;
};

// BeginBusy now, EndBusy on every way out of the scope.
class BusyScope {
 public:
  explicit BusyScope(TFormHaupt& form) : form_(form) { form_.BeginBusy(); }
  ~BusyScope() { form_.EndBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TFormHaupt& form_;
};

// The hourglass for the scope's time. The jobs that run under it change files, so the folder
// view of every main window is read again when it ends.
class HourglassScope {
 public:
  HourglassScope();
  ~HourglassScope();
  HourglassScope(const HourglassScope&) = delete;
  HourglassScope& operator=(const HourglassScope&) = delete;
};

}  // namespace app
