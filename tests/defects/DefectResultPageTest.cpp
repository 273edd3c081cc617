/*
 * Drives the main window's page for found defective files through button clicks, menu entries and
 * tab changes, then checks widgets, window state and the files on disk. The usual path is
 * BitBtn_DDS03, which opens the page and fills the found list, then marking files and
 * SpeedButton_Def3, which puts them into the deletion grid that the remove and delete commands
 * work on. BitBtn_DDS03 is a toggle, so a test that loops clicks it again at the end of a round;
 * otherwise the next round would close the page instead of opening it. Answers to dialogs must be
 * queued before the click that raises them.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <utility>
#include <vector>

#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/TrashHome.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Exists;
using testsupport::TempDir;
using testsupport::TrashHome;
using testsupport::WriteBytes;

// Initialised before main runs, so the Get call comes before the first window of any test.
const TrashHome& kTrash = TrashHome::Get();

using Rows = std::vector<std::pair<std::string, std::string>>;

// Gives a test its own program folder, a started window and a target folder with three files to
// find and one to ignore.
class DefectResultPage : public testing::Test {
 protected:
  // The window starts first because the target folder's path is read from its state.
  void SetUp() override {
    form_ = testsupport::StartMainWindow(program_);
    target_ = form_->State().DefectTargetDir;
    // other.jpg lacks the Defekt prefix, so it must neither be listed nor be deleted. The other
    // three cover both the jpg and the jpeg ending.
    for (const char* name : {"Defekt01_a.jpg", "Defekt02_b.jpg", "Defekt03_c.jpeg", "other.jpg"})
      WriteBytes(target_ + name, std::string("picture ") + name);
  }

  template <typename T>
  T* Control(const char* name) {
    return testsupport::Child<T>(*form_, name);
  }
  // The lookup by QAbstractButton serves push buttons and tool buttons alike. click() returns only
  // after the handler is done, dialogs included, and does nothing on a disabled button.
  void Click(const char* name) { Control<QAbstractButton>(name)->click(); }
  // 0 is the directory view and 1 the page with the defective files.
  int UpperPage() { return Control<QStackedWidget>("Notebook_Haupt01")->currentIndex(); }
  bool Enabled(const char* entry) { return form_->MenuEntry(entry)->isEnabled(); }

  ui::TFileListBox* Found() { return Control<ui::TFileListBox>("FileListBox_Def1"); }
  QStringList FoundNames() {
    QStringList names;
    for (int i = 0; i < Found()->count(); ++i) names << Found()->item(i)->text();
    return names;
  }
  // Replaces the selection instead of adding to it. A name must be in the found list, because the
  // first match is used without a check.
  void Mark(const QStringList& names) {
    Found()->clearSelection();
    for (const QString& name : names)
      Found()->findItems(name, Qt::MatchExactly).front()->setSelected(true);
  }
  QTableWidget* Grid() { return Control<QTableWidget>("StringGrid_Def1"); }
  // The deletion list as the grid holds it, the empty row included.
  Rows GridRows() {
    Rows rows;
    // Both cells of a row need an item, since item() returns null for a cell that was never set.
    // Column 0 holds the folder, column 1 the file name.
    for (int row = 0; row < Grid()->rowCount(); ++row)
      rows.emplace_back(Grid()->item(row, 0)->text().toStdString(),
                        Grid()->item(row, 1)->text().toStdString());
    return rows;
  }
  // The order of the names does not matter: they only become marks, and the button then reads the
  // list from the top.
  void ListFiles(const QStringList& names) {
    Mark(names);
    Click("SpeedButton_Def3");
  }

  // Declared before form_ and so destroyed after it; the window never outlives its program folder.
  TempDir program_;
  std::unique_ptr<app::TFormHaupt> form_;
  // Ends with a slash, as file names are appended to it directly.
  std::string target_;
};

// An empty deletion list still has one row with two empty cells, so emptiness is compared with
// this and not with zero rows.
const Rows kEmptyList = {{"", ""}};

// The three ways back run on one window, so a way that left a text, a button or a menu entry in
// the wrong state would also fail the round after it.
TEST_F(DefectResultPage, ErgebnisBetrachtenShowsTheFoundFilesAndEveryWayBackHidesThePage) {
  for (const char* back : {"BitBtn_DDS03", "SpeedButton_Def1", "PMenu02_ZZV"}) {
    SCOPED_TRACE(back);
    Click("BitBtn_DDS03");
    EXPECT_EQ(UpperPage(), 1);
    EXPECT_TRUE(form_->State().DefectResultShown);
    EXPECT_EQ(FoundNames(), QStringList({"Defekt01_a.jpg", "Defekt02_b.jpg", "Defekt03_c.jpeg"}));
    EXPECT_EQ(Control<QPushButton>("BitBtn_DDS03")->text(), "Verzeichnisansicht");
    EXPECT_EQ(Control<QPushButton>("BitBtn_DDS03")->toolTip(), "Zurück zur Verzeichnisansicht");
    EXPECT_FALSE(Control<QPushButton>("BitBtn_DDS01")->isEnabled());
    EXPECT_FALSE(Enabled("HMenu_DDS"));
    EXPECT_TRUE(Enabled("HMenu_DDL"));

    // The names stand for buttons or for menu entries. PMenu02_ZZV is found as an action and
    // triggered; the names without an action are clicked.
    if (QAction* entry = form_->findChild<QAction*>(back))
      entry->trigger();
    else
      Click(back);
    EXPECT_EQ(UpperPage(), 0);
    EXPECT_FALSE(form_->State().DefectResultShown);
    EXPECT_EQ(Control<QPushButton>("BitBtn_DDS03")->text(), "Ergebnis betrachten");
    EXPECT_EQ(Control<QPushButton>("BitBtn_DDS03")->toolTip(),
              "Drücken Sie diesen Taster um die gefundenen Dateien zu sehen.");
    EXPECT_TRUE(Control<QPushButton>("BitBtn_DDS01")->isEnabled());
    EXPECT_TRUE(Enabled("HMenu_DDS"));
    EXPECT_FALSE(Enabled("HMenu_DDL"));
  }
}

TEST_F(DefectResultPage, CarriesItsTextsAndTheDeletionListsShape) {
  Click("BitBtn_DDS03");
  EXPECT_EQ(Control<QLabel>("Panel_Def1")->text(), "Zu löschende Dateien");
  EXPECT_EQ(Control<QWidget>("GradientFill_Def1")->geometry(), form_->UpperPage(1)->rect());
  EXPECT_EQ(Control<QLabel>("Panel_Def2")->text(), "Defekte Dateien");
  EXPECT_EQ(Control<QToolButton>("SpeedButton_Def4")->toolTip(),
            "Dateien die in der Liste stehen löschen.");
  EXPECT_EQ(Found()->statusTip(),
            "Hier werden die vom Programm gefundenen defekten Dateien aufgelistet.");
  QStringList entries;
  for (QAction* entry : Control<QMenu>("PopupMenu2")->actions()) entries << entry->text();
  EXPECT_EQ(entries,
            QStringList({"Alle Dateien markieren", "Liste löschen", "Dateien in Liste löschen",
                         "Zurück zur Verzeichnisansicht", "Vorschau"}));
  EXPECT_EQ(Found()->PopupMenu(), Control<QMenu>("PopupMenu2"));
  EXPECT_EQ(Grid()->columnCount(), 2);
  // The folder column has no width, so the user sees only file names while the row still keeps the
  // full path needed for deleting.
  EXPECT_EQ(Grid()->columnWidth(0), 0);
  EXPECT_EQ(Grid()->columnWidth(1), 324);
  EXPECT_EQ(GridRows(), kEmptyList);
}

// The page is never opened here, so the new texts must reach its widgets while they are hidden.
TEST_F(DefectResultPage, TakesTheTextsOfAnotherLanguage) {
  form_->State().LanguageOffset = 20000;
  form_->ApplyLanguage();
  EXPECT_EQ(Control<QLabel>("Panel_Def1")->text(), "Te verwijderen bestanden");
  EXPECT_EQ(Control<QToolButton>("SpeedButton_Def3")->toolTip(),
            "Gemarkeerde bestanden aan de lijst toevoegen.");
  EXPECT_EQ(Grid()->toolTip(),
            "In deze lijst kunnen de te verwijderen bestanden worden ingevoerd.");
  EXPECT_EQ(form_->findChild<QAction*>("PMenu02_ZZV")->text(), "Terug naar mapindex");
}

// The first call adds a and c in list order although c is named first. The second marks a and b; a
// is already listed, so only b is appended. The result is a, c, b: new entries go to the end and
// the grid is not sorted again.
TEST_F(DefectResultPage, AddingTakesTheMarkedFilesOnceInListOrder) {
  Click("BitBtn_DDS03");
  Click("SpeedButton_Def3");  // nothing marked
  EXPECT_EQ(GridRows(), kEmptyList);
  ListFiles({"Defekt03_c.jpeg", "Defekt01_a.jpg"});
  ListFiles({"Defekt01_a.jpg", "Defekt02_b.jpg"});
  EXPECT_EQ(GridRows(), (Rows{{target_, "Defekt01_a.jpg"},
                              {target_, "Defekt03_c.jpeg"},
                              {target_, "Defekt02_b.jpg"}}));
  // The menu entry marks all found files, also those already in the deletion list.
  form_->MenuEntry("PMenu02_ADM")->trigger();
  EXPECT_EQ(Found()->SelectedNames().size(), 3u);
}

TEST_F(DefectResultPage, EachShowingStartsWithAnEmptyDeletionList) {
  Click("BitBtn_DDS03");
  ListFiles({"Defekt01_a.jpg"});
  // The first click closes the page, the second opens it again with a fresh grid.
  Click("BitBtn_DDS03");
  Click("BitBtn_DDS03");
  EXPECT_EQ(GridRows(), kEmptyList);
  ListFiles({"Defekt02_b.jpg"});
  form_->MenuEntry("PMenu02_LL")->trigger();
  EXPECT_EQ(GridRows(), kEmptyList);
}

TEST_F(DefectResultPage, AMissingTargetFolderLeavesTheFoundListAsItWas) {
  // Opening and closing once fills the found list, so there is something to keep when the folder
  // is gone at the next opening.
  Click("BitBtn_DDS03");
  Click("BitBtn_DDS03");
  form_->State().DefectTargetDir = program_ / "nowhere/";
  testsupport::DialogAnswerer answerer;
  Click("BitBtn_DDS03");
  EXPECT_EQ(FoundNames().size(), 3);
  // No dialog may appear either; the answerer would have recorded its text.
  EXPECT_EQ(answerer.Texts(), QStringList());
}

// The cases share one window. Each opens the page with an empty grid, lists its files, removes the
// current entry and closes the page again.
TEST_F(DefectResultPage, RemovingAsksAndTakesOnlyTheCurrentEntry) {
  struct Case {
    const char* description;
    QStringList listed;
    int current;
    const char* answer;  // nullptr: no question expected
    std::vector<const char*> remaining;
  };
  // A remaining list of one empty name is the empty row that stays when the last entry goes.
  const Case cases[] = {
      {"second of two, yes", {"Defekt01_a.jpg", "Defekt02_b.jpg"}, 1, "Yes", {"Defekt01_a.jpg"}},
      {"first of two, yes", {"Defekt01_a.jpg", "Defekt02_b.jpg"}, 0, "Yes", {"Defekt02_b.jpg"}},
      {"the only one, yes", {"Defekt01_a.jpg"}, 0, "Yes", {""}},
      {"answered no",
       {"Defekt01_a.jpg", "Defekt02_b.jpg"},
       1,
       "No",
       {"Defekt01_a.jpg", "Defekt02_b.jpg"}},
      {"closed", {"Defekt01_a.jpg"}, 0, "<close>", {"Defekt01_a.jpg"}},
      {"empty list", {}, 0, nullptr, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Click("BitBtn_DDS03");
    if (!c.listed.isEmpty()) ListFiles(c.listed);
    // Sets the current row by hand, so that the case and not the effect of adding decides which
    // entry is removed. Row 0 exists even in the empty list.
    Grid()->setCurrentCell(c.current, 1);
    testsupport::DialogAnswerer answerer;
    if (c.answer) answerer.Queue(c.answer);
    Click("SpeedButton_Def2");
    EXPECT_EQ(answerer.Texts(),
              c.answer ? QStringList({"Möchten Sie die Datei wirklich aus der Liste löschen ?"})
                       : QStringList());
    EXPECT_EQ(answerer.Unexpected(), 0);
    std::vector<std::string> names;
    for (const auto& row : GridRows()) names.push_back(row.second);
    EXPECT_EQ(names, std::vector<std::string>(c.remaining.begin(), c.remaining.end()));
    Click("BitBtn_DDS03");
  }
}

// An empty list must lead to the warning alone; the question whether to delete does not follow it.
TEST_F(DefectResultPage, DeletingAnEmptyListWarnsAndDeletesNothing) {
  Click("BitBtn_DDS03");
  testsupport::DialogAnswerer answerer({"OK"});
  Click("SpeedButton_Def4");
  EXPECT_EQ(answerer.Texts(),
            QStringList({"Es sind noch keine Dateien\nin die Liste eingetragen worden !"}));
  EXPECT_EQ(FoundNames().size(), 3);
}

// Only OK deletes. Abort and closing the dialog both leave the file on disk and its entry in the
// grid.
TEST_F(DefectResultPage, DeletingAnsweredOtherThanOkDeletesNothing) {
  for (const char* answer : {"Abort", "<close>"}) {
    SCOPED_TRACE(answer);
    Click("BitBtn_DDS03");
    ListFiles({"Defekt01_a.jpg"});
    testsupport::DialogAnswerer answerer({answer});
    Click("SpeedButton_Def4");
    EXPECT_EQ(answerer.Texts(), QStringList({"Sollen die Dateien wirklich gelöscht werden ?"}));
    EXPECT_TRUE(Exists(target_ + "Defekt01_a.jpg"));
    EXPECT_EQ(GridRows(), (Rows{{target_, "Defekt01_a.jpg"}}));
    Click("BitBtn_DDS03");
  }
}

TEST_F(DefectResultPage, DeletingPutsTheListedFilesIntoTheTrashAlsoWhenOneIsGone) {
  // Each way to start the deletion, with a file of the list removed by hand meanwhile.
  const char* ways[] = {"SpeedButton_Def4", "HMenu_DDL", "PMenu02_DILL"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    // The round before put these files into the trash, so they are written anew. Their content
    // starts with the way's name, which tells this round's file in the trash from an earlier one
    // with the same path.
    for (const char* name : {"Defekt01_a.jpg", "Defekt02_b.jpg", "Defekt03_c.jpeg"})
      WriteBytes(target_ + name, std::string(way) + name);
    Click("BitBtn_DDS03");
    ListFiles({"Defekt01_a.jpg", "Defekt02_b.jpg", "Defekt03_c.jpeg"});
    // Removed after it was listed, so the grid names a file that no longer exists when the
    // deletion starts.
    std::remove((target_ + "Defekt02_b.jpg").c_str());
    testsupport::DialogAnswerer answerer({"OK"});
    if (QAction* entry = form_->findChild<QAction*>(way))
      entry->trigger();
    else
      Click(way);
    EXPECT_EQ(answerer.Unexpected(), 0);
    // The found list is read again after the deletion and must not show the trashed files.
    EXPECT_EQ(FoundNames(), QStringList());
    EXPECT_EQ(GridRows(), kEmptyList);
    for (const char* name : {"Defekt01_a.jpg", "Defekt03_c.jpeg"})
      EXPECT_TRUE(kTrash.Holds(target_ + name, std::string(way) + name)) << name;
    EXPECT_FALSE(kTrash.Holds(target_ + "Defekt02_b.jpg", std::string(way) + "Defekt02_b.jpg"));
    EXPECT_TRUE(Exists(target_ + "other.jpg"));
    Click("BitBtn_DDS03");
  }
}

TEST_F(DefectResultPage, AFileTheTrashRefusesStaysAndShowsAgain) {
  // A tmpfs mounted here puts the target folder on a file system of its own. Mounting needs rights
  // a normal user often lacks, so the test is skipped without them.
  TempDir mountPoint;
  if (mount("morvalen-test", mountPoint.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteBytes(mountPoint / "Defekt01_kept.jpg", "kept");
  form_->State().DefectTargetDir = mountPoint.Path();
  Click("BitBtn_DDS03");
  ListFiles({"Defekt01_kept.jpg"});
  testsupport::DialogAnswerer answerer({"OK"});
  Click("SpeedButton_Def4");
  EXPECT_EQ(testsupport::ReadBytes(mountPoint / "Defekt01_kept.jpg"), "kept");
  // The refused file is listed as found again, while the deletion list is emptied as after a
  // success.
  EXPECT_EQ(FoundNames(), QStringList({"Defekt01_kept.jpg"}));
  EXPECT_EQ(GridRows(), kEmptyList);
  // Must come before mountPoint is destroyed, because a folder that is still a mount point cannot
  // be removed.
  umount(mountPoint.Path().c_str());
}

TEST_F(DefectResultPage, ADoubleClickWithoutARegisteredApplicationShowsMessage9001) {
  TempDir desktop;
  // Points the search paths for desktop files at a folder that was never created, so no
  // application can be found through them.
  for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
    qputenv(name, QByteArray::fromStdString(desktop / "none"));
  Click("BitBtn_DDS03");
  testsupport::DialogAnswerer answerer({"OK"});
  // Emitting the signal directly needs no visible window and no mouse position.
  emit Found()->itemDoubleClicked(Found()->item(0));
  EXPECT_EQ(answerer.Texts(), QStringList({"Keine geeignete Anwendung registriert!"}));
}

// With both result pages open, changing tabs must show the page belonging to the tab and switch
// the job entries to match.
TEST_F(DefectResultPage, TheTabsBringThePageBackAndSetTheJobEntries) {
  auto* tabs = Control<QTabWidget>("PageControl_Haupt1");
  Click("BitBtn_DDS03");
  Click("BitBtn_Dup04");
  // The order of the names matches the order of the flags in the cases below.
  const char* entries[] = {"HMenu_DDS", "HMenu_DDL", "HMenu_DV", "PMenu01_DDS", "PMenu01_DV"};
  struct Case {
    int tab;
    int page;
    std::vector<bool> enabled;
  };
  // The cases run in this order on one window. Tab 0 comes last, so the defect page must return
  // after all other tabs were visited. With it open, HMenu_DDS is off and HMenu_DDL on, while
  // PMenu01_DDS stays on.
  const Case cases[] = {{1, 0, {false, false, true, false, true}},
                        {2, 2, {false, false, false, false, false}},
                        {3, 0, {false, false, false, false, false}},
                        {4, 0, {false, false, false, false, false}},
                        {0, 1, {false, true, false, true, false}}};
  for (const Case& c : cases) {
    tabs->setCurrentIndex(c.tab);
    EXPECT_EQ(UpperPage(), c.page) << c.tab;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Enabled(entries[i]), c.enabled[i]) << c.tab << entries[i];
  }
  // Closes the defect page, so coming back from tab 2 must now show the directory view and offer
  // the search again.
  Click("BitBtn_DDS03");
  tabs->setCurrentIndex(2);
  tabs->setCurrentIndex(0);
  EXPECT_EQ(UpperPage(), 0);
  EXPECT_TRUE(Enabled("HMenu_DDS"));
  EXPECT_FALSE(Enabled("HMenu_DDL"));
}

TEST_F(DefectResultPage, TheListsShareTheExtraWidthAndTakeTheExtraHeight) {
  Click("BitBtn_DDS03");
  // A hidden widget gets its resize event only when it is shown, so without this the layout would
  // not follow the resize below.
  form_->show();
  const char* names[] = {"StringGrid_Def1",  "FileListBox_Def1", "Panel_Def2",
                         "SpeedButton_Def1", "SpeedButton_Def2", "SpeedButton_Def3",
                         "SpeedButton_Def4", "SpeedButton_Def5"};
  const int designLeft[] = {8, 362, 362, 678, 327, 292, 257, 222};
  std::vector<QRect> before;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    before.push_back(Control<QWidget>(names[i])->geometry());
    EXPECT_EQ(before.back().x(), designLeft[i]) << names[i];
  }
  EXPECT_EQ(before[0].width(), 346);
  EXPECT_EQ(before[1].width(), 346);
  const int pageHeight = form_->UpperPage(1)->height();
  // The odd width shows the rounding: the 101 extra pixels are halved to 50 for each list.
  form_->resize(form_->width() + 101, form_->height() + 60);
  // Measured on the page and not taken as 60, since only the growth of the page itself counts for
  // the lists.
  const int dH = form_->UpperPage(1)->height() - pageHeight;
  ASSERT_GT(dH, 0);
  // The grid stays at the left edge, the second list, its heading and the middle buttons move by
  // half, and SpeedButton_Def1 keeps its distance to the right edge with the full 101.
  const int moved[] = {0, 50, 50, 101, 50, 50, 50, 50};
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(Control<QWidget>(names[i])->x(), before[i].x() + moved[i]) << names[i];
  for (int list : {0, 1}) {
    EXPECT_EQ(Control<QWidget>(names[list])->width(), 346 + 50) << names[list];
    EXPECT_EQ(Control<QWidget>(names[list])->height(), before[list].height() + dH) << names[list];
  }
  // The name column follows the list's width less 22, just as 346 gave 324 before the resize.
  EXPECT_EQ(Grid()->columnWidth(1), 346 + 50 - 22);
}

}  // namespace

// EndBusy switches the job buttons on again, but the search buttons of jobs whose result page is
// open must stay off. BitBtn_DV01 has no such page and comes back at once; the other two return
// when their pages are closed.
TEST_F(DefectResultPage, AnotherJobsRunLeavesTheSearchButtonsOfOpenResultPagesOff) {
  Click("BitBtn_DDS03");
  Click("BitBtn_Dup04");
  Control<QTabWidget>("PageControl_Haupt1")->setCurrentIndex(1);
  form_->BeginBusy();  // a reduction run, say
  form_->EndBusy();
  EXPECT_FALSE(Control<QPushButton>("BitBtn_DDS01")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("BitBtn_Dup03")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>("BitBtn_DV01")->isEnabled());

  Click("BitBtn_Dup04");
  Control<QTabWidget>("PageControl_Haupt1")->setCurrentIndex(0);
  Click("BitBtn_DDS03");
  EXPECT_TRUE(Control<QPushButton>("BitBtn_DDS01")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>("BitBtn_Dup03")->isEnabled());
}
