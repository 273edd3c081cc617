/*
 * Drives the main window through its own controls and compares titles, menus, tabs, the folder
 * tree, the file list and the files on disk with what is expected. A test first lays out a
 * temporary program folder, because the settings take effect at start-up, then starts the window
 * with StartIn and finds controls by object name. Where an action opens a message, a
 * DialogAnswerer has to exist beforehand: it is given the buttons to press, and it records the
 * texts shown and counts what it did not expect. Some tests also change the environment or the
 * working folder, which belong to the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/Application.h"
#include "app/Haupt.h"
#include "app/IniFile.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// The title without a Sprache setting, since offset 0 is German.
const QString kGermanCaption = "Morvalen  V1.22      Stand: 31.03.2002";

// The caller owns the window. Tests declare the TempDir first, so the window is destroyed before
// the object that holds its program folder.
std::unique_ptr<app::TFormHaupt> StartIn(const TempDir& programDir) {
  return testsupport::StartMainWindow(programDir);
}

// The entry must be one the form knows, as the result is dereferenced at once.
bool Enabled(app::TFormHaupt& form, const char* entry) {
  return form.MenuEntry(entry)->isEnabled();
}

// HOME points at a folder of the test's own for the object's time.
class ScopedHome {
 public:
  // The initialiser reads the old value before the body overwrites it. Create the object before
  // the window, because the start folder is taken from HOME at start-up.
  explicit ScopedHome(const std::string& home) : saved_(qgetenv("HOME")) {
    qputenv("HOME", QByteArray::fromStdString(home));
  }
  ~ScopedHome() { qputenv("HOME", saved_); }

 private:
  QByteArray saved_;
};

TEST(StartUp, WithoutSettingsFileUsesTheDefaultsAndPreparesTheProgramFolder) {
  TempDir dir;
  TempDir home;
  // Path() ends in a separator. It is cut off here so that the checks of StartDir and Directory()
  // below show that start-up adds it again.
  const ScopedHome scopedHome(home.Path().substr(0, home.Path().size() - 1));
  auto form = StartIn(dir);
  const app::ProgramState& state = form->State();
  EXPECT_EQ(state.ProgramDir, dir.Path());
  EXPECT_EQ(state.StartDir, home.Path());
  EXPECT_EQ(form->DirectoryListBox1()->Directory(), home.Path());
  EXPECT_EQ(state.LogFileName, "MorvalenProto.txt");
  EXPECT_EQ(state.LanguageOffset, 0);
  EXPECT_EQ(state.LanguageIndex, 0);
  EXPECT_TRUE(state.ShowLanguageAtStart);
  EXPECT_EQ(state.LastAction, 0);
  // The undo entry follows LastAction, which is 0 here; a later test starts with 1 and finds the
  // entry enabled.
  EXPECT_FALSE(Enabled(*form, "HMenu_RV"));
  EXPECT_EQ(form->windowTitle(), kGermanCaption);
  // Start-up creates the scratch file, and creates it empty.
  EXPECT_EQ(ReadBytes(dir / "ZSpeicher.mrv"), "");
  EXPECT_TRUE(testsupport::Exists(dir / "Defekt/"));
  EXPECT_EQ(state.DefectTargetDir, dir / "Defekt/");
  EXPECT_EQ(form->findChild<QLineEdit*>("Edit_DDS01")->text().toStdString(), dir / "Defekt/");
  EXPECT_EQ(form->findChild<QLabel*>("Label_Info05")->text(), "V1.22");
  EXPECT_EQ(form->findChild<QLabel*>("Label_Info04")->text(), "Morvalen");
  EXPECT_FALSE(testsupport::Exists(dir / "Morvalen.ini"));  // start-up writes no setting
}

TEST(StartUp, LeavesAnExistingScratchFileByteForByte) {
  TempDir dir;
  // The length is given because the text holds a NUL, at which the string would otherwise end: 7 +
  // 1 + 7 + 1 = 16 bytes.
  const std::string scratch("earlier\0content\xFF", 16);
  WriteBytes(dir / "ZSpeicher.mrv", scratch);
  auto form = StartIn(dir);
  EXPECT_EQ(ReadBytes(dir / "ZSpeicher.mrv"), scratch);
}

// One value of Sprache and what the window makes of it. The value also becomes part of the test
// name, so it may hold letters and digits but no sign.
struct LanguageCase {
  const char* value;
  // Added to the id of each text looked up, so it selects the language by shifting the ids.
  std::int32_t offset;
  // In these rows it equals the offset divided by 10000 and rounded down: 20000 gives 2, and 5
  // still gives 0.
  std::uint8_t index;
  const char* caption;
  const char* firstTab;
  const char* fileMenu;
};

class StartUpLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(StartUpLanguage, FollowsSprache) {
  TempDir dir;
  WriteBytes(dir / "Morvalen.ini", std::string("[Optionen]\nSprache=") + GetParam().value + "\n");
  auto form = StartIn(dir);
  EXPECT_EQ(form->State().LanguageOffset, GetParam().offset);
  EXPECT_EQ(form->State().LanguageIndex, GetParam().index);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8(GetParam().caption));
  // Title, tab and menu are all checked because a shifted id can miss in one place and hit another
  // text elsewhere, as the row with offset 5 shows.
  EXPECT_EQ(form->findChild<QTabWidget*>("PageControl_Haupt1")->tabText(0),
            QString::fromUtf8(GetParam().firstTab));
  EXPECT_EQ(form->findChild<QMenu*>("HMenu_Datei")->title(), GetParam().fileMenu);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StartUpLanguage,
    testing::Values(LanguageCase{"0", 0, 0, "Morvalen  V1.22      Stand: 31.03.2002",
                                 "Defekte Dateien suchen", "Datei"},
                    LanguageCase{"10000", 10000, 1, "Morvalen  V1.22      Release: 31.03.2002",
                                 "Search Invalid Files", "File"},
                    LanguageCase{"20000", 20000, 2, "Morvalen  V1.22      Release date: 31.03.2002",
                                 "Defecte bestanden zoeken", "Bestand"},
                    // A hand-edited offset shifts every id: the caption's 1004 becomes 1009, which
                    // has no text, and the menu "Datei" shows text 1105.
                    LanguageCase{"5", 5, 0, "Morvalen  V1.22      31.03.2002", "",
                                 "Optionsfenster aufrufen."}),
    [](const auto& info) { return std::string("Sprache") + info.param.value; });

TEST(StartUp, AppendsTheSeparatorToTheStartFolderAndShowsIt) {
  TempDir dir;
  testsupport::MakeFolders(dir / "Bilder");
  // The operator / binds tighter than +, so the path is built first and then joined to the text
  // around it. It has no separator at its end, which start-up has to add.
  WriteBytes(dir / "Morvalen.ini",
             "[Optionen]\nStartverzeichnis=" + dir / "Bilder" + "\nSprachwahl=0\n");
  auto form = StartIn(dir);
  EXPECT_EQ(form->State().StartDir, dir / "Bilder/");
  EXPECT_EQ(form->DirectoryListBox1()->Directory(), dir / "Bilder/");
  EXPECT_FALSE(form->State().ShowLanguageAtStart);
}

TEST(StartUp, AnEmptyStartFolderMeansTheHomeFolder) {
  TempDir dir;
  TempDir home;
  // HOME keeps its trailing separator this time, and the result must not get a second one.
  const ScopedHome scopedHome(home.Path());
  WriteBytes(dir / "Morvalen.ini", "[Optionen]\nStartverzeichnis=\nSprachwahl=0\n");
  auto form = StartIn(dir);
  EXPECT_EQ(form->State().StartDir, home.Path());
  EXPECT_EQ(form->DirectoryListBox1()->Directory(), home.Path());
}

TEST(StartUp, AHandEditedLogNameStillNamesAFileInTheProgramFolder) {
  TempDir dir;
  // From "../../x.txt" just the last part, x.txt, may count, so the log stays in the program
  // folder whatever path was typed in.
  WriteBytes(dir / "Morvalen.ini", "[Optionen]\nProtokolldatei=../../x.txt\nSprachwahl=0\n");
  auto form = StartIn(dir);
  EXPECT_EQ(form->State().MoveLogPath(), dir / "x.txt");
}

TEST(StartUp, AMissingStartFolderLeavesTheTreeWhereItWas) {
  TempDir dir;
  WriteBytes(dir / "Morvalen.ini", "[Optionen]\nStartverzeichnis=" + dir / "weg" + "\n");
  auto form = StartIn(dir);
  // Where the tree stood before is not fixed by the test, so it asks merely for some folder other
  // than the missing one. The comparison uses "weg/" because Directory() ends in a separator.
  EXPECT_FALSE(form->DirectoryListBox1()->Directory().empty());
  EXPECT_NE(form->DirectoryListBox1()->Directory(), dir / "weg/");
}

TEST(StartUp, LastActionOneEnablesTheUndoAndClosingWritesTheCurrentValue) {
  TempDir dir;
  WriteBytes(dir / "Morvalen.ini", "[Optionen]\nLetzteAktion=1\nProtokolldatei=fehlt.txt\n");
  auto form = StartIn(dir);
  EXPECT_TRUE(Enabled(*form, "HMenu_RV"));
  // close() leaves the object alive, so the test can go on to change its state and end the program
  // a second time through the menu.
  EXPECT_TRUE(form->close());
  // Closing writes LetzteAktion and adds no other key, even though the settings for language and
  // start folder are missing from the file.
  EXPECT_EQ(ReadBytes(dir / "Morvalen.ini"),
            "[Optionen]\nLetzteAktion=1\nProtokolldatei=fehlt.txt\n");
  // The file now holds 1. Changing the state shows that closing writes the current value and not
  // the one read at start-up.
  form->State().LastAction = 0;
  form->MenuEntry("HMenu_ProgEnde")->trigger();
  // The default 9 tells a stored 0 from a key that is missing.
  EXPECT_EQ(app::IniFile(dir / "Morvalen.ini").ReadInteger("Optionen", "LetzteAktion", 9), 0);
  EXPECT_EQ(app::IniFile(dir / "Morvalen.ini").ReadString("Optionen", "Protokolldatei", ""),
            "fehlt.txt");
}

struct MenuCase {
  const char* name;
  const char* text;
  bool enabledAtStart;
  bool hasPicture;
};

TEST(MainWindow, CarriesEveryMenuEntryWithItsTextPictureAndState) {
  TempDir dir;
  auto form = StartIn(dir);
  // The job entries stand as on the first tab with no result shown: searching is possible,
  // deleting and reducing are not. This is the same pattern as kSearch below.
  const MenuCase entries[] = {{"HMenu_RV", "Rückgängig: verschieben", false, true},
                              {"HMenu_OPT", "Optionen", true, true},
                              {"HMenu_Sprache", "Sprache auswählen", true, true},
                              {"HMenu_ProgEnde", "Programm beenden", true, true},
                              {"HMenu_DDS", "Defekte Dateien suchen", true, false},
                              {"HMenu_DDL", "Defekte Dateien löschen", false, false},
                              {"HMenu_DV", "Dateien verkleinern", false, false},
                              {"HMenu_Hilfe", "Hilfe", true, true},
                              {"PMenu01_ADM", "Alle Dateien markieren", true, false},
                              {"PMenu01_DDS", "Defekte Dateien suchen", true, false},
                              {"PMenu01_DV", "Dateien verkleinern", false, false}};
  for (const auto& entry : entries) {
    QAction* action = form->MenuEntry(entry.name);
    // Stops the test here, as the next lines dereference the pointer.
    ASSERT_NE(action, nullptr) << entry.name;
    EXPECT_EQ(action->text(), QString::fromUtf8(entry.text)) << entry.name;
    EXPECT_EQ(action->isEnabled(), entry.enabledAtStart) << entry.name;
    EXPECT_EQ(!action->icon().isNull(), entry.hasPicture) << entry.name;
  }
  EXPECT_EQ(form->MenuEntry("HMenu_RV")->statusTip(),
            QString::fromUtf8("Letzte Verschiebung von Dateien rückgängig machen."));
  EXPECT_EQ(form->findChild<QMenu*>("HMenu_Aktionen")->title(), "Aktionen");
  EXPECT_EQ(form->findChild<QMenu*>("HMenu_Info")->title(), "Info");
}

// What one tab shows and enables: the upper area's page and the five job entries HMenu_DDS,
// HMenu_DDL, HMenu_DV, PMenu01_DDS, PMenu01_DV.
struct TabView {
  // In the rows below, 1 goes with a defect result on tab 0, 2 with a duplicate result on tab 2,
  // and 0 with everything else.
  int upperPage;
  // The order must be that of jobEntries in the test, because the two are compared by index.
  std::vector<bool> entries;
};

// The two flags are put into the window's state before the first change of tab. The index into
// tabs is the tab number; the sixth tab of the window has no row.
struct ResultPagesCase {
  const char* name;
  bool defectResultShown;
  bool dupResultShown;
  TabView tabs[5];
};

class TabChange : public testing::TestWithParam<ResultPagesCase> {};

TEST_P(TabChange, ChoosesTheProgressPanelThePageAndTheJobEntries) {
  TempDir dir;
  auto form = StartIn(dir);
  // Set before any tab change, since the handler of the change reads these flags to choose the
  // upper page and the entries.
  form->State().DefectResultShown = GetParam().defectResultShown;
  form->State().DupResultShown = GetParam().dupResultShown;
  auto* tabs = form->findChild<QTabWidget*>("PageControl_Haupt1");
  auto* column = form->findChild<QStackedWidget*>("Notebook_Haupt06");
  auto* upper = form->findChild<QStackedWidget*>("Notebook_Haupt01");
  const char* jobEntries[] = {"HMenu_DDS", "HMenu_DDL", "HMenu_DV", "PMenu01_DDS", "PMenu01_DV"};
  // Every tab twice, so that each one is also reached from a tab whose page differs.
  for (int tab : {1, 2, 3, 4, 0, 2, 1, 0, 4, 3}) {
    // Moves the focus away from the tabs first, so that the check at the end of the loop proves
    // that the change of tab brought it back. focusWidget() gives the child last asked to take the
    // focus, and so works although the window is not shown.
    form->FileListBox1()->setFocus();
    tabs->setCurrentIndex(tab);
    const TabView& want = GetParam().tabs[tab];
    EXPECT_EQ(column->currentIndex(), tab);
    EXPECT_EQ(upper->currentIndex(), want.upperPage) << "tab " << tab;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(Enabled(*form, jobEntries[i]), want.entries[i]) << "tab " << tab << jobEntries[i];
    EXPECT_EQ(form->focusWidget(), tabs->tabBar()) << "tab " << tab;  // the tab control's proxy
  }
}

// The five values stand for HMenu_DDS, HMenu_DDL, HMenu_DV, PMenu01_DDS and PMenu01_DV, in this
// order.
const std::vector<bool> kNoJob = {false, false, false, false, false};
const std::vector<bool> kSearch = {true, false, false, true, false};
// With the defects on display, deleting takes the place of searching in the main menu, while the
// search in the context menu stays enabled.
const std::vector<bool> kDeleteDefects = {false, true, false, true, false};
const std::vector<bool> kReduce = {false, false, true, false, true};

// Each flag affects its own tab alone, so "BothShown" is the first tab of "DefectPageShown"
// together with the third tab of "DuplicatePageShown". Reducing on tab 1 depends on neither.
INSTANTIATE_TEST_SUITE_P(
    ResultPages, TabChange,
    testing::Values(
        ResultPagesCase{"NoneShown",
                        false,
                        false,
                        {{0, kSearch}, {0, kReduce}, {0, kNoJob}, {0, kNoJob}, {0, kNoJob}}},
        ResultPagesCase{"DefectPageShown",
                        true,
                        false,
                        {{1, kDeleteDefects}, {0, kReduce}, {0, kNoJob}, {0, kNoJob}, {0, kNoJob}}},
        ResultPagesCase{"DuplicatePageShown",
                        false,
                        true,
                        {{0, kSearch}, {0, kReduce}, {2, kNoJob}, {0, kNoJob}, {0, kNoJob}}},
        ResultPagesCase{
            "BothShown",
            true,
            true,
            {{1, kDeleteDefects}, {0, kReduce}, {2, kNoJob}, {0, kNoJob}, {0, kNoJob}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindow, TabsCarryTheirCaptions) {
  TempDir dir;
  auto form = StartIn(dir);
  auto* tabs = form->findChild<QTabWidget*>("PageControl_Haupt1");
  QStringList captions;
  for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
  EXPECT_EQ(captions, QStringList({"Defekte Dateien suchen", "Dateien verkleinern",
                                   "Duplikate suchen", "Sonstiges", "Info", "Ähnliche Bilder"}));
}

TEST(FolderView, ShowsTheJpegFilesOfTheTreesFolderAndMarksAll) {
  TempDir dir;
  WriteBytes(dir / "Bilder/a.jpg", "a");
  WriteBytes(dir / "Bilder/B.JPEG", "b");
  WriteBytes(dir / "Bilder/c.jpg.bak", "c");  // the mask "*.jpg*" takes it
  WriteBytes(dir / "Bilder/notes.txt", "n");
  testsupport::MakeFolders(dir / "Bilder/Urlaub");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(dir / "Bilder"));
  ui::TFileListBox* files = form->FileListBox1();
  QStringList names;
  for (int i = 0; i < files->count(); ++i) names << files->item(i)->text();
  // "B.JPEG" shows that the mask ignores case, and its place between the other two that the
  // sorting does as well: in byte order the capital B would come first.
  EXPECT_EQ(names, QStringList({"a.jpg", "B.JPEG", "c.jpg.bak"}));
  EXPECT_TRUE(files->SelectedNames().empty());
  form->MenuEntry("PMenu01_ADM")->trigger();
  EXPECT_EQ(files->SelectedNames(), (std::vector<std::string>{"a.jpg", "B.JPEG", "c.jpg.bak"}));

  // This path ends in a separator and the one above does not; SetDirectory takes both.
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(dir / "Bilder/Urlaub/"));
  EXPECT_EQ(files->count(), 0);
  form->MenuEntry("PMenu01_ADM")->trigger();  // on an empty list: nothing to mark
  EXPECT_TRUE(files->SelectedNames().empty());
}

// Clicks the file list's entry `row` through the window, as the platform delivers a click.
void ClickEntry(app::TFormHaupt& form, int row, Qt::MouseButton button) {
  ui::TFileListBox* files = form.FileListBox1();
  // The centre of the row is mapped from the viewport to the window and the click is sent to the
  // window, so Qt itself finds the widget under the point. The window must already be shown,
  // because windowHandle() is null before a native window exists.
  const QPoint at =
      files->viewport()->mapTo(&form, files->visualItemRect(files->item(row)).center());
  QTest::mouseClick(form.windowHandle(), button, {}, at);
}

TEST(FolderView, ARightClickOpensTheContextMenuAndKeepsTheSelection) {
  TempDir dir;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteBytes(dir / "Bilder/" + name, "x");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(dir / "Bilder"));
  form->show();
  // Without an exposed window the clicks might come before the rows have their final places.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ui::TFileListBox* files = form->FileListBox1();
  files->item(0)->setSelected(true);
  files->item(2)->setSelected(true);
  auto* popup = testsupport::Child<QMenu>(*form, "PopupMenu1");
  for (int row : {0, 2, 1}) {  // on each selected entry, then on one not selected
    ClickEntry(*form, row, Qt::RightButton);
    EXPECT_TRUE(popup->isVisible()) << row;
    EXPECT_EQ(files->SelectedNames(), (std::vector<std::string>{"a.jpg", "c.jpg"})) << row;
    // An open popup takes the next mouse press for itself, so it has to be closed before the next
    // row is clicked.
    popup->hide();
  }
  // The menu's search works on the files the user chose, not on the one clicked.
  testsupport::DialogAnswerer answerer({"OK"});
  form->MenuEntry("PMenu01_DDS")->trigger();
  // The last right click was on b.jpg, which was not selected, so the work list must hold the full
  // paths of a.jpg and c.jpg.
  EXPECT_EQ(form->State().WorkList,
            (std::vector<std::string>{dir / "Bilder/a.jpg", dir / "Bilder/c.jpg"}));
  EXPECT_EQ(answerer.Unexpected(), 0);
  ClickEntry(*form, 1, Qt::LeftButton);  // the left button still chooses
  EXPECT_EQ(files->SelectedNames(), std::vector<std::string>{"b.jpg"});
  EXPECT_FALSE(popup->isVisible());
}

TEST(FolderView, TheTreeEntersAFolderOnActivation) {
  TempDir dir;
  testsupport::MakeFolders(dir / "Bilder/Urlaub");
  // A folder whose name begins with a dot is hidden, and the tree must leave it out.
  testsupport::MakeFolders(dir / "Bilder/.versteckt");
  auto form = StartIn(dir);
  ui::TDirectoryListBox* tree = form->DirectoryListBox1();
  ASSERT_TRUE(tree->SetDirectory(dir / "Bilder/"));
  // Matching the end of the text finds the entry whatever stands before the folder's name.
  const QList<QListWidgetItem*> found = tree->findItems("Urlaub", Qt::MatchEndsWith);
  ASSERT_EQ(found.size(), 1);
  EXPECT_TRUE(tree->findItems(".versteckt", Qt::MatchEndsWith).isEmpty());
  // Emitting the signal takes the place of the user's double click or Enter key, so the window
  // need not be shown.
  emit tree->itemActivated(found.front());
  EXPECT_EQ(tree->Directory(), dir / "Bilder/Urlaub/");
  // The file list follows the tree into the folder it entered.
  EXPECT_EQ(form->FileListBox1()->Directory(), dir / "Bilder/Urlaub/");
}

TEST(FolderView, ADoubleClickWithoutARegisteredApplicationShowsMessage9001) {
  TempDir dir;
  TempDir desktop;  // an empty desktop: no application is registered for anything
  // Both the user's folders and the system's are redirected, the latter to a path that does not
  // exist. Otherwise an image viewer installed on the machine would open and no message would
  // appear.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
    qputenv(name, QByteArray::fromStdString(desktop.Path()));
  for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
    qputenv(name, QByteArray::fromStdString(desktop / "none"));
  // The blank and the dollar sign are characters a shell would treat specially, so the name also
  // tries how the path is handed on.
  WriteBytes(dir / "Bilder/a b $c.jpg", "x");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(dir / "Bilder/"));
  testsupport::DialogAnswerer answerer({"OK"});
  emit form->FileListBox1()->itemDoubleClicked(form->FileListBox1()->item(0));
  EXPECT_EQ(answerer.Texts(), QStringList({"Keine geeignete Anwendung registriert!"}));
  EXPECT_EQ(answerer.Unexpected(), 0);
}

TEST(BusyState, SwitchesExactlyTheJobControlsAndTheFileListsContextMenu) {
  TempDir dir;
  auto form = StartIn(dir);
  const char* switched[] = {"PageControl_Haupt1", "BitBtn_DV01",   "CheckBox_DV01",
                            "CheckBox_DV02",      "CheckBox_DV03", "CheckBox_DV04",
                            "Edit_DV01",          "Image_DV01",    "RadioGroup_DV01",
                            "BitBtn_DDS01",       "BitBtn_DDS03",  "CheckBox_DDS01",
                            "Edit_DDS01",         "Image_DDS01",   "RadioGroup_DDS01",
                            "BitBtn_Dup03",       "BitBtn_Dup04",  "CheckBox_DV05",
                            "CheckBox_DDS02"};
  // isEnabled() is false as well for a widget inside a disabled one. These must therefore stay
  // enabled themselves and also lie outside every container that is switched off, such as
  // PageControl_Haupt1.
  const char* untouched[] = {"Notebook_Haupt06",  "BitBtn_DDS02",   "BitBtn_DV02", "BitBtn_Dup05",
                             "DirectoryListBox1", "DriveComboBox1", "FileListBox1"};
  form->BeginBusy();
  for (const char* name : switched)
    EXPECT_FALSE(form->findChild<QWidget*>(name)->isEnabled()) << name;
  // Disabling the action of a menu blocks the menu as a whole and leaves the enabled state of its
  // entries alone.
  for (const char* name : {"HMenu_Datei", "HMenu_Aktionen", "HMenu_Info"})
    EXPECT_FALSE(form->findChild<QMenu*>(name)->menuAction()->isEnabled()) << name;
  for (const char* name : untouched)
    EXPECT_TRUE(form->findChild<QWidget*>(name)->isEnabled()) << name;
  // The file list stays enabled while a job runs but loses its context menu, through which another
  // job could be started.
  EXPECT_EQ(form->FileListBox1()->PopupMenu(), nullptr);
  form->EndBusy();
  for (const char* name : switched)
    EXPECT_TRUE(form->findChild<QWidget*>(name)->isEnabled()) << name;
  for (const char* name : {"HMenu_Datei", "HMenu_Aktionen", "HMenu_Info"})
    EXPECT_TRUE(form->findChild<QMenu*>(name)->menuAction()->isEnabled()) << name;
  // EndBusy must hand back the same menu object, not just some menu.
  EXPECT_EQ(form->FileListBox1()->PopupMenu(), form->findChild<QMenu*>("PopupMenu1"));
}

}  // namespace

namespace {

TEST(MainWindow, HelpOpensTheProgramsHelpFileAtItsContents) {
  TempDir dir;
  auto form = StartIn(dir);
  form->MenuEntry("HMenu_Hilfe")->trigger();  // no help file yet: nothing, and no message
  // The viewer may be absent or merely hidden as long as no help file exists; the test accepts
  // both.
  const auto* unseen = form->findChild<QWidget*>("HelpViewer");
  EXPECT_TRUE(unseen == nullptr || !unseen->isVisible());
  WriteBytes(dir / "Morvalen.hlp",
             "<html><body><a name=\"Inhalt\"></a><h1>Inhalt</h1></body></html>");
  form->MenuEntry("HMenu_Hilfe")->trigger();
  // Looked up again, since the viewer may have been created by the second call alone.
  auto* viewer = form->findChild<QWidget*>("HelpViewer");
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
}

}  // namespace

namespace {

TEST(MainWindow, TheStatusBarShowsTheHintOfTheControlUnderTheMouse) {
  TempDir dir;
  auto form = StartIn(dir);
  form->show();
  // Mouse moves reach a control just when its window is on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::mouseMove(testsupport::Child<QWidget>(*form, "BitBtn_DDS01"), QPoint(5, 5));
  // Lets the events that follow from the mouse move run before the status bar is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->statusBar()->currentMessage(), "Suche nach defekten Dateien starten.");
}

}  // namespace

namespace {

// The file names in row order, taken through NameOf and not from the text displayed.
std::vector<std::string> ListedFiles(app::TFormHaupt& form) {
  std::vector<std::string> names;
  for (int row = 0; row < form.FileListBox1()->count(); ++row)
    names.push_back(form.FileListBox1()->NameOf(form.FileListBox1()->item(row)));
  return names;
}

TEST(StartPaths, AFolderOpensTheFolderViewThereAndFilesAreSelectedInTheirs) {
  TempDir dir;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteBytes(dir / "Bilder/" + name, "x");
  testsupport::MakeFolders(dir / "Bilder/Urlaub");
  struct Case {
    std::vector<std::string> paths;
    std::string folder;
    std::vector<std::string> selected;
  };
  // The first path that exists decides the folder, so "fehlt" is passed over in favour of the one
  // after it. Selected names are expected in the order of the list: c.jpg and a.jpg are given,
  // a.jpg and c.jpg come back.
  const Case cases[] = {
      {{dir / "Bilder/Urlaub"}, dir / "Bilder/Urlaub/", {}},
      {{dir / "fehlt", dir / "Bilder/Urlaub/"}, dir / "Bilder/Urlaub/", {}},
      {{dir / "Bilder/c.jpg", dir / "Bilder/a.jpg"}, dir / "Bilder/", {"a.jpg", "c.jpg"}},
      // Only the files in the folder shown can be selected.
      {{dir / "Bilder/b.jpg", dir / "Bilder/Urlaub"}, dir / "Bilder/", {"b.jpg"}},
      // Nothing usable: the start folder stays.
      {{dir / "fehlt"}, dir.Path(), {}},
  };
  for (const Case& c : cases) {
    // Each case gets a new window, so no selection is left over from the case before.
    auto form = StartIn(dir);
    // Puts the tree in a known place, which lets the last case show that nothing moved.
    ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(dir.Path()));
    form->ShowStartPaths(c.paths);
    EXPECT_EQ(form->DirectoryListBox1()->Directory(), c.folder) << c.paths.front();
    EXPECT_EQ(form->FileListBox1()->Directory(), c.folder) << c.paths.front();
    EXPECT_EQ(form->FileListBox1()->SelectedNames(), c.selected) << c.paths.front();
  }
}

TEST(StartPaths, ArgumentsBecomeAbsolutePathsFromTheWorkingFolder) {
  TempDir dir;
  testsupport::MakeFolders(dir / "Bilder");
  const QString saved = QDir::currentPath();
  // A relative argument counts from the working folder, so the test has to set it.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path())));
  // argv needs writable characters, so the arguments are kept in std::string objects that outlive
  // the calls.
  std::string program = "morvalen", relative = "Bilder/../Bilder/a.jpg", absolute = "/tmp/./x";
  char* argv[] = {program.data(), relative.data(), absolute.data()};
  // The program's own name is left out and "." and ".." are resolved. The file a.jpg was never
  // created, so the path does not depend on its existence.
  EXPECT_EQ(app::StartPaths(3, argv), (std::vector<std::string>{dir / "Bilder/a.jpg", "/tmp/x"}));
  EXPECT_TRUE(app::StartPaths(1, argv).empty());
  // The working folder belongs to the process. EXPECT does not end a test, so this line is reached
  // even after a mismatch above.
  QDir::setCurrent(saved);
}

TEST(FolderView, TheFileListShowsWhatAMoveRunLeftAndKeepsTheSelection) {
  TempDir dir;
  TempDir pictures;
  WriteBytes(pictures / "a.jpg", std::string(60, 'b'));  // no end-of-image marker
  // FF D9 is the end-of-image marker of JPEG; with it the file counts as intact and must survive
  // the search that takes a.jpg away.
  WriteBytes(pictures / "b.jpg", std::string(60, 's') + "\xFF\xD9");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(pictures.Path()));
  form->FileListBox1()->selectAll();
  // Has to be chosen before the search starts, so that the run moves the defective files instead
  // of leaving them in place.
  testsupport::Child<QRadioButton>(*form, "RadioGroup_DDS01_Item1")->setChecked(true);
  testsupport::DialogAnswerer answerer({"OK"});
  testsupport::Child<QPushButton>(*form, "BitBtn_DDS01")->click();
  EXPECT_EQ(answerer.Unexpected(), 0);
  ASSERT_FALSE(testsupport::Exists(pictures / "a.jpg"));
  EXPECT_EQ(ListedFiles(*form), std::vector<std::string>{"b.jpg"});
  // b.jpg slips from row 1 to row 0 when a.jpg goes, so the selection must be carried over by name
  // and not by row.
  EXPECT_EQ(form->FileListBox1()->SelectedNames(), std::vector<std::string>{"b.jpg"});
}

TEST(FolderView, TheFileListShowsWhatADeletionLeft) {
  TempDir dir;
  TempDir pictures;
  // The two files have the same content and so form a pair of duplicates, while y.jpg differs and
  // must remain whatever is deleted.
  for (const char* name : {"x1.jpg", "x2.jpg"}) WriteBytes(pictures / name, "same");
  WriteBytes(pictures / "y.jpg", "other");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(pictures.Path()));
  testsupport::Child<QPushButton>(*form, "BitBtn_Dup03")->click();
  testsupport::Child<QPushButton>(*form, "BitBtn_Dup04")->click();
  auto* found = testsupport::Child<QListWidget>(*form, "ListBox_Dup02");
  ASSERT_EQ(found->count(), 3);
  found->item(1)->setSelected(true);
  // The text of the row is the full path of the file; it is copied before the deletion, after
  // which the item may be gone.
  const std::string copy = found->item(1)->text().toStdString();
  testsupport::DialogAnswerer answerer({"Yes"});
  testsupport::Child<QPushButton>(*form, "BitBtn_Dup02")->click();
  EXPECT_EQ(answerer.Unexpected(), 0);
  ASSERT_FALSE(testsupport::Exists(copy));
  // Which copy stands in row 1 is left open, so the name that must remain is worked out from the
  // one that was deleted.
  const std::string kept = copy == pictures / "x1.jpg" ? "x2.jpg" : "x1.jpg";
  EXPECT_EQ(ListedFiles(*form), (std::vector<std::string>{kept, "y.jpg"}));
}

TEST(FolderView, AFolderRemovedUnderTheViewGivesWayToTheNearestOneLeft) {
  TempDir dir;
  TempDir pictures;
  testsupport::MakeFolders(pictures / "Leer/Auch leer");
  WriteBytes(pictures / "a.jpg", "x");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(pictures / "Leer"));
  // The run shows two messages in this order: a question to confirm and a closing report.
  testsupport::DialogAnswerer answerer({"Yes", "OK"});
  testsupport::Child<QPushButton>(*form, "BitBtn_Sonst01")->click();
  EXPECT_EQ(answerer.Unexpected(), 0);
  ASSERT_FALSE(testsupport::Exists(pictures / "Leer/Auch leer"));
  // Once "Auch leer" is gone, "Leer" is empty too, so the test does not lay down which folder is
  // shown in the end. It asks for one that exists and that tree and file list agree on.
  const std::string shown = form->DirectoryListBox1()->Directory();
  EXPECT_TRUE(std::filesystem::is_directory(shown)) << shown;
  EXPECT_EQ(form->FileListBox1()->Directory(), shown);
  EXPECT_TRUE(form->DirectoryListBox1()->findItems("Auch leer", Qt::MatchEndsWith).isEmpty());
  // If the view went up as far as the pictures folder, the file list must have been filled again
  // from there.
  if (shown == pictures.Path()) {
    EXPECT_EQ(ListedFiles(*form), std::vector<std::string>{"a.jpg"});
  }
}

TEST(FolderView, ADoubleClickOnAVanishedFileSaysItIsGoneAndDropsIt) {
  TempDir dir;
  WriteBytes(dir / "Bilder/a.jpg", "x");
  WriteBytes(dir / "Bilder/b.jpg", "x");
  auto form = StartIn(dir);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(dir / "Bilder/"));
  // Removed behind the window's back, so the list still has a row for a file that no longer
  // exists.
  std::filesystem::remove(dir / "Bilder/a.jpg");
  testsupport::DialogAnswerer answerer({"OK"});
  emit form->FileListBox1()->itemDoubleClicked(form->FileListBox1()->item(0));
  // The missing file has to be noticed before an application is looked for, or the message would
  // be the one about no suitable application.
  EXPECT_EQ(answerer.Texts(), QStringList({"a.jpg existiert nicht."}));
  EXPECT_EQ(answerer.Unexpected(), 0);
  // The row disappears together with the message, without the user changing folders.
  EXPECT_EQ(ListedFiles(*form), std::vector<std::string>{"b.jpg"});
}

TEST(MainWindow, TheHelpWindowIsTitledInTheChosenLanguage) {
  const std::pair<const char*, const char*> cases[] = {{"0", "Morvalen V1.22 – Hilfe"},
                                                       {"10000", "Morvalen V1.22 – Help"},
                                                       {"20000", "Morvalen V1.22 – Help"}};
  for (const auto& [language, title] : cases) {
    TempDir dir;
    WriteBytes(dir / "Morvalen.ini", std::string("[Optionen]\nSprache=") + language + "\n");
    // The document's own title joins all three languages. The window title must differ from it,
    // which shows that the program sets its own text and does not take over the title of the
    // document.
    WriteBytes(dir / "Morvalen.hlp",
               "<html><head><title>Hilfe · Help · Help</title></head><body><a name=\"de\"></a>"
               "<a name=\"en\"></a><a name=\"nl\"></a></body></html>");
    // The language is read at start-up, so each language needs a settings file and a window of its
    // own.
    auto form = StartIn(dir);
    form->MenuEntry("HMenu_Hilfe")->trigger();
    auto* viewer = form->findChild<QWidget*>("HelpViewer");
    ASSERT_NE(viewer, nullptr) << language;
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8(title)) << language;
  }
}

}  // namespace
