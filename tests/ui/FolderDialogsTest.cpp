// The folder chooser and the options dialog, driven through the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/TrashHome.h"
#include "support/Window.h"
#include "ui/Dialogs.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Child;
using testsupport::DialogAnswerer;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Qt reads the bytes as UTF-8, so a path with umlauts compares equal to the text a widget shows.
QString Shown(const std::string& path) { return QString::fromStdString(path); }

// Whether a modal dialog keeps input away from the window.
class BlockWatch : public QObject {
 public:
  // Sees only what the window receives from now on, so the watch has to exist before the step
  // whose blocking is in question. Qt drops a destroyed filter by itself, so the watch may go out
  // of scope before the window does.
  explicit BlockWatch(QWidget& window) { window.installEventFilter(this); }
  bool Blocked() const { return blocked_; }

 protected:
  // The last of the two events decides what Blocked() returns. The false result lets the event
  // travel on to the window, whose behaviour stays as it would be without the watch.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked_ = true;
    if (event->type() == QEvent::WindowUnblocked) blocked_ = false;
    return false;
  }

 private:
  bool blocked_ = false;
};

// SetUp lays out the picture folder but does not start the program. The test bodies call Start()
// themselves, because the settings file has to lie in the program folder before the main window is
// created.
class FolderDialogs : public testing::Test {
 protected:
  // CreateDialogs has to come before the two lookups, since the dialogs are found below the main
  // window. After form_.reset() a second call builds a fresh window over the same program folder
  // and renews both dialog pointers.
  void Start() {
    form_ = testsupport::StartMainWindow(program_);
    ui::CreateDialogs(*form_);
    chooser_ = Child<ui::TVAuswahlF>(*form_, "VAuswahlF");
    options_ = Child<ui::TOptionenF>(*form_, "OptionenF");
  }
  void SetUp() override {
    testsupport::MakeFolders(pictures_ / "sub/deeper");
    testsupport::MakeFolders(pictures_ / "other");
  }

  // The search begins at the main window and also reaches the fields of the options dialog, such
  // as OptEdit1.
  QLineEdit* Field(const char* name) { return Child<QLineEdit>(*form_, name); }
  ui::TDirectoryListBox* Tree() {
    return Child<ui::TDirectoryListBox>(*chooser_, "DirectoryListBox1");
  }
  // Looks through the rows as they are at the moment of the call, because entering a folder
  // changes the list; a pointer from before such a change must not be kept. Blanks around the
  // entry's text are ignored and the first match wins. Without a match the test is marked as
  // failed and the result is null.
  QListWidgetItem* TreeEntry(const std::string& folder) {
    for (int row = 0; row < Tree()->count(); ++row) {
      if (Tree()->item(row)->text().trimmed() == Shown(folder)) return Tree()->item(row);
    }
    ADD_FAILURE() << "no entry " << folder;
    return nullptr;
  }
  // The mouse event goes to the viewport, not to the list itself, because visualItemRect() gives
  // viewport coordinates.
  void Click(QListWidgetItem* entry) {
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                      Tree()->visualItemRect(entry).center());
  }
  // Sends the whole sequence a user produces, a click and then the double click. The point is
  // worked out once beforehand, so the entry is not touched again after the first click has been
  // handled.
  void DoubleClick(QListWidgetItem* entry) {
    const QPoint at = Tree()->visualItemRect(entry).center();
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, at);
  }

  // Members are destroyed in reverse order, so form_ goes before the two folders and the program
  // never runs on a folder that has already been removed.
  TempDir program_;
  TempDir pictures_;
  std::unique_ptr<app::TFormHaupt> form_;
  // Both dialogs are looked up below form_ and not owned here. The pointers go stale with form_
  // and are set again by Start().
  ui::TVAuswahlF* chooser_ = nullptr;
  ui::TOptionenF* options_ = nullptr;
};

// Highlighting and entering are two different things: with the picture folder open and "sub"
// highlighted, OK still writes the picture folder.
TEST_F(FolderDialogs, AClickHighlightsOnlyAndOkWritesTheFolderWhoseSubfoldersAreShown) {
  Start();
  Field("Edit_DDS01")->setText(Shown(pictures_.Path()));
  DialogAnswerer answerer;
  // The click on the opener does not return until the modal dialog is closed. Whatever has to be
  // checked or done while it is open therefore belongs in this callback, which runs before the
  // queued button is pressed.
  answerer.onDialog = [&](QWidget* dialog) {
    EXPECT_EQ(dialog, chooser_);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(Tree()->Directory(), pictures_.Path());
    EXPECT_EQ(Child<QPushButton>(*dialog, "BitBtn1")->text(), "&OK");
    EXPECT_EQ(Child<QPushButton>(*dialog, "BitBtn2")->text(), "&Abbrechen");
    Click(TreeEntry("sub"));
    EXPECT_EQ(Tree()->currentItem(), TreeEntry("sub"));
  };
  answerer.Queue("BitBtn1");
  Child<QToolButton>(*form_, "Image_DDS01")->click();
  EXPECT_EQ(answerer.Titles(), QStringList{"Zielverzeichnis auswählen"});
  // The text is the same as before the dialog, although "sub" was highlighted when OK was pressed.
  EXPECT_EQ(Field("Edit_DDS01")->text(), Shown(pictures_.Path()));
  EXPECT_FALSE(chooser_->isVisible());
}

// The field is a second way into the chooser, beside the button next to it. Here the field itself
// gets the mouse click.
TEST_F(FolderDialogs, AClickIntoTheFieldOpensTheChooserAndADoubleClickEntersAFolder) {
  Start();
  Field("Edit_DDS01")->setText(Shown(pictures_.Path()));
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget*) {
    // The order matters: "deeper" has an entry only once "sub" has been entered, and TreeEntry()
    // looks it up afresh after that.
    DoubleClick(TreeEntry("sub"));
    DoubleClick(TreeEntry("deeper"));
  };
  answerer.Queue("BitBtn1");
  QTest::mouseClick(Field("Edit_DDS01"), Qt::LeftButton);
  EXPECT_EQ(answerer.Titles().size(), 1);
  // The folder is written with a closing separator, although the entries in the tree are bare
  // names.
  EXPECT_EQ(Field("Edit_DDS01")->text(), Shown(pictures_ / "sub/deeper/"));
}

// Other folders are written with a separator at the end. The root already consists of one, so a
// plain append would give "//" where "/" is expected.
TEST_F(FolderDialogs, TheRootIsWrittenWithOneSeparator) {
  Start();
  DialogAnswerer answerer;
  // The top row stands for the root, so a double click on it leaves the program's starting folder
  // for "/".
  answerer.onDialog = [&](QWidget*) { DoubleClick(Tree()->item(0)); };
  answerer.Queue("BitBtn1");
  Child<QToolButton>(*form_, "Image_DV01")->click();
  EXPECT_EQ(Field("Edit_DV01")->text(), "/");
}

TEST_F(FolderDialogs, AbortAndTheCloseBoxWriteNothing) {
  Start();
  // The field is set again in both rounds, so the second round does not depend on how the first
  // one ended.
  for (const char* answer : {"BitBtn2", "<close>"}) {
    Field("Edit_DDS01")->setText(Shown(pictures_.Path()));
    DialogAnswerer answerer;
    // Moves the tree away from the field's folder first. If the dialog closed without this step, a
    // wrongly written folder would be the same text and would go unnoticed.
    answerer.onDialog = [&](QWidget*) { DoubleClick(TreeEntry("other")); };
    answerer.Queue(answer);
    Child<QToolButton>(*form_, "Image_DDS01")->click();
    EXPECT_EQ(answerer.Titles().size(), 1) << answer;
    EXPECT_EQ(answerer.Unexpected(), 0) << answer;
    EXPECT_EQ(Field("Edit_DDS01")->text(), Shown(pictures_.Path())) << answer;
    EXPECT_FALSE(chooser_->isVisible()) << answer;
  }
}

struct StartCase {
  const char* name;
  const char* field;
  const char* opener;  // the control clicked
  // The field's text before the chooser opens, relative to the picture folder; null: empty.
  const char* fieldText;
  bool startsAtPictures;  // else at the program folder
};

class ChooserStart : public FolderDialogs, public testing::WithParamInterface<StartCase> {};

// "weg/" is not among the folders SetUp creates, so the chooser has to fall back to the program
// folder, as it does for an empty field. An empty fieldText names the picture folder itself, while
// a null one leaves the field empty.
TEST_P(ChooserStart, StartsAtTheFieldsFolderOrFallsBackToTheProgramFolder) {
  Start();
  const StartCase& c = GetParam();
  Field(c.field)->setText(c.fieldText ? Shown(pictures_ / c.fieldText) : QString());
  // Noted while the dialog is open and compared after it has closed, so the check concerns the
  // place where the chooser started.
  std::string startedAt;
  DialogAnswerer answerer({"BitBtn2"});
  answerer.onDialog = [&](QWidget*) { startedAt = Tree()->Directory(); };
  // A mouse event is sent instead of calling click(), because the opener can be a line edit, which
  // has no such method.
  QTest::mouseClick(Child<QWidget>(*form_, c.opener), Qt::LeftButton);
  EXPECT_EQ(answerer.Titles(), QStringList{"Zielverzeichnis auswählen"});
  EXPECT_EQ(startedAt, c.startsAtPictures ? pictures_.Path() : program_.Path());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserStart,
    testing::Values(StartCase{"DefectTargetThere", "Edit_DDS01", "Image_DDS01", "", true},
                    StartCase{"DefectTargetGone", "Edit_DDS01", "Image_DDS01", "weg/", false},
                    StartCase{"CopyTargetThere", "Edit_DV01", "Edit_DV01", "", true},
                    StartCase{"CopyTargetGone", "Edit_DV01", "Image_DV01", "weg/", false},
                    StartCase{"CopyTargetEmpty", "Edit_DV01", "Image_DV01", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The options dialog.

TEST_F(FolderDialogs, OptionsShowTheStoredValuesAndOkWritesBothKeysKeepingTheOtherLines) {
  // The foreign comment, the foreign section and the Sprachwahl line are there to be preserved.
  // Protokolldatei is missing on purpose: the dialog then has to show the default name, and OK has
  // to add the key.
  const std::string before =
      "; eigene Notiz\n[Andere]\nx=1\n[Optionen]\nStartverzeichnis=" + pictures_.Path() +
      "\nSprachwahl=0\n";
  // Has to happen before Start(), or the window would come up without these settings.
  WriteBytes(program_ / "Morvalen.ini", before);
  Start();
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget* dialog) {
    EXPECT_EQ(dialog, options_);
    EXPECT_EQ(Child<QLabel>(*dialog, "OptLabel1")->text(), "Startverzeichnis");
    EXPECT_EQ(Child<QLabel>(*dialog, "OptLabel3")->text(), "Name für Protokolldatei");
    EXPECT_EQ(Child<QPushButton>(*dialog, "OptBitBtn1")->text(), "&OK");
    EXPECT_EQ(Child<QPushButton>(*dialog, "OptBitBtn2")->text(), "&Abbrechen");
    EXPECT_EQ(Child<QToolButton>(*dialog, "OptSpeedButton1")->text(), "...");
    EXPECT_EQ(Field("OptEdit1")->text(), Shown(pictures_.Path()));
    // The start folder cannot be typed; the "..." button with the chooser is the way to change it.
    EXPECT_TRUE(Field("OptEdit1")->isReadOnly());
    EXPECT_EQ(Field("OptEdit3")->text(), "MorvalenProto.txt");
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    Field("OptEdit3")->setText("neu.txt");
  };
  answerer.Queue("OptBitBtn1");
  form_->MenuEntry("HMenu_OPT")->trigger();
  EXPECT_EQ(answerer.Titles(), QStringList{"Optionen einstellen"});
  EXPECT_EQ(form_->State().LogFileName, "neu.txt");
  EXPECT_EQ(form_->State().StartDir, pictures_.Path());
  // The whole file is compared. Startverzeichnis stays on its line, Sprachwahl stays behind it,
  // and the new Protokolldatei key goes to the end of the section.
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"),
            "; eigene Notiz\n[Andere]\nx=1\n[Optionen]\nStartverzeichnis=" + pictures_.Path() +
                "\nSprachwahl=0\nProtokolldatei=neu.txt\n");
  EXPECT_EQ(form_->DirectoryListBox1()->Directory(), pictures_.Path());  // not moved now
}

// Starts without a settings file. OK creates one even though nothing was changed in the dialog,
// with the home folder as start folder and the default log name.
TEST_F(FolderDialogs, OkWritesTheStartFolderThenTheLogName) {
  Start();
  DialogAnswerer answerer({"OptBitBtn1"});
  form_->MenuEntry("HMenu_OPT")->trigger();
  // Comparing the complete text also fixes the order of the two keys.
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"),
            "[Optionen]\nStartverzeichnis=" + testsupport::TrashHome::Get().Home() +
                "\nProtokolldatei=MorvalenProto.txt\n");
}

// The first round ticks the box and aborts, the second ticks it and confirms. That the box is
// found unticked again in the second round shows that the abort stored nothing.
TEST_F(FolderDialogs, TheThoroughLevelOfTheReEncodeIsStoredOnOkOnlyAndShownAgain) {
  Start();
  for (const char* answer : {"OptBitBtn2", "OptBitBtn1"}) {
    DialogAnswerer answerer;
    answerer.onDialog = [&](QWidget*) {
      auto* level = Child<QCheckBox>(*options_, "OptCheckBox1");
      EXPECT_EQ(level->text(), "Gr\xC3\xBCndlich optimieren (langsamer)");
      EXPECT_FALSE(level->isChecked());
      level->setChecked(true);
    };
    answerer.Queue(answer);
    form_->MenuEntry("HMenu_OPT")->trigger();
  }
  EXPECT_TRUE(form_->State().OptimiseThoroughly);
  EXPECT_NE(ReadBytes(program_ / "Morvalen.ini").find("GruendlichOptimieren=1"), std::string::npos);
  // The first window is gone before the second is created, so the value seen afterwards can only
  // have come from the settings file.
  form_.reset();
  Start();
  EXPECT_TRUE(form_->State().OptimiseThoroughly);
  DialogAnswerer again({"OptBitBtn2"});
  again.onDialog = [&](QWidget*) {
    EXPECT_TRUE(Child<QCheckBox>(*options_, "OptCheckBox1")->isChecked());
  };
  form_->MenuEntry("HMenu_OPT")->trigger();
  EXPECT_EQ(again.Titles().size(), 1);
}

TEST_F(FolderDialogs, ASettingsFileThatCannotBeWrittenIsReportedAndTheNewValuesHold) {
  const std::string before = "[Optionen]\nSprachwahl=0\n";
  WriteBytes(program_ / "Morvalen.ini", before);
  // The file is locked before the start: it can still be read, and the failure appears when OK
  // tries to write it.
  testsupport::MakeReadOnly(program_ / "Morvalen.ini");
  Start();
  // The error box opens inside the OK click, which the first answerer is still making.
  std::unique_ptr<DialogAnswerer> errorAnswerer;
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget*) {
    Field("OptEdit3")->setText("neu.txt");
    // Created only once the options dialog is already up, so that its "OK" is meant for the error
    // box and not for the dialog.
    errorAnswerer = std::make_unique<DialogAnswerer>(QStringList{"OK"});
  };
  answerer.Queue("OptBitBtn1");
  form_->MenuEntry("HMenu_OPT")->trigger();
  EXPECT_EQ(answerer.Titles(), QStringList{"Optionen einstellen"});
  ASSERT_NE(errorAnswerer, nullptr);
  EXPECT_EQ(errorAnswerer->Titles(), QStringList{"Fehler"});
  EXPECT_EQ(errorAnswerer->Unanswered(), 0);
  EXPECT_FALSE(options_->isVisible());
  // The failed write does not undo the choice: the running program uses the new name while the
  // file keeps its old text.
  EXPECT_EQ(form_->State().LogFileName, "neu.txt");
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"), before);
}

// A picked folder appears in the options field at once, but the program's state takes it over only
// when the options dialog is confirmed.
TEST_F(FolderDialogs, AbortAfterPickingAStartFolderStoresNothing) {
  Start();
  const std::string home = testsupport::TrashHome::Get().Home();
  for (const char* answer : {"OptBitBtn2", "<close>"}) {
    DialogAnswerer answerer;
    answerer.onDialog = [&](QWidget*) {
      // Opened from the options, the chooser is not modal. The click returns immediately, and the
      // following lines can work on the open chooser.
      Child<QToolButton>(*options_, "OptSpeedButton1")->click();
      // A failed ASSERT leaves just this callback, not the test. The queued answer still closes
      // the dialog afterwards.
      ASSERT_TRUE(chooser_->isVisible());
      EXPECT_EQ(chooser_->windowTitle(), "Startverzeichnis auswählen");
      EXPECT_EQ(Tree()->Directory(), home);
      ASSERT_TRUE(chooser_->SetFolder(pictures_.Path()));
      Child<QPushButton>(*chooser_, "BitBtn1")->click();
      EXPECT_FALSE(chooser_->isVisible());
      EXPECT_EQ(Field("OptEdit1")->text(), Shown(pictures_.Path()));
      Field("OptEdit3")->setText("anders.txt");
    };
    answerer.Queue(answer);
    form_->MenuEntry("HMenu_OPT")->trigger();
    EXPECT_EQ(answerer.Unexpected(), 0) << answer;
    EXPECT_EQ(form_->State().StartDir, home) << answer;
    EXPECT_EQ(form_->State().LogFileName, "MorvalenProto.txt") << answer;
    // Not even an empty settings file may appear, since there was none at the start.
    EXPECT_FALSE(Exists(program_ / "Morvalen.ini")) << answer;
  }
  // A third opening shows that the fields are filled from the stored state again; "anders.txt"
  // from the aborted rounds must not linger.
  DialogAnswerer again;
  again.onDialog = [&](QWidget*) {
    EXPECT_EQ(Field("OptEdit1")->text(), Shown(home));
    EXPECT_EQ(Field("OptEdit3")->text(), "MorvalenProto.txt");
  };
  again.Queue("OptBitBtn2");
  form_->MenuEntry("HMenu_OPT")->trigger();
  EXPECT_EQ(again.Titles().size(), 1);
}

// The options field and the chooser are separate: moving the tree changes nothing in the field
// until the chooser's own OK is pressed.
TEST_F(FolderDialogs, OkWithTheChooserStillOpenStoresTheFieldAsItStandsThen) {
  WriteBytes(program_ / "Morvalen.ini",
             "[Optionen]\nStartverzeichnis=" + pictures_.Path() + "\nSprachwahl=0\n");
  Start();
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget*) {
    // Has to be installed before the click, since the blocking event would arrive while the
    // chooser is being opened.
    BlockWatch watch(*chooser_);
    Child<QToolButton>(*options_, "OptSpeedButton1")->click();
    EXPECT_TRUE(chooser_->isVisible());
    EXPECT_FALSE(chooser_->isModal());
    EXPECT_FALSE(watch.Blocked());
    EXPECT_EQ(Tree()->Directory(), pictures_.Path());
    // The chooser takes input beside the modal options dialog.
    DoubleClick(TreeEntry("sub"));
    EXPECT_EQ(Tree()->Directory(), pictures_ / "sub/");
    // A second "..." brings the tree back to the stored start folder.
    Child<QToolButton>(*options_, "OptSpeedButton1")->click();
    EXPECT_EQ(Tree()->Directory(), pictures_.Path());
    // Leaves the chooser on "other/" without confirming it, so the field still holds the picture
    // folder when the options are confirmed.
    ASSERT_TRUE(chooser_->SetFolder(pictures_ / "other/"));
  };
  answerer.Queue("OptBitBtn1");
  form_->MenuEntry("HMenu_OPT")->trigger();
  EXPECT_EQ(form_->State().StartDir, pictures_.Path());
  ASSERT_TRUE(chooser_->isVisible());
  // The options dialog is already closed here. The chooser still writes to its field, but the
  // stored start folder no longer follows.
  Child<QPushButton>(*chooser_, "BitBtn1")->click();
  EXPECT_EQ(Field("OptEdit1")->text(), Shown(pictures_ / "other/"));
  EXPECT_EQ(form_->State().StartDir, pictures_.Path());

  DialogAnswerer again;
  // Opening the options again refills the field from the state, which discards the late "other/".
  again.onDialog = [&](QWidget*) { EXPECT_EQ(Field("OptEdit1")->text(), Shown(pictures_.Path())); };
  again.Queue("OptBitBtn2");
  form_->MenuEntry("HMenu_OPT")->trigger();
  EXPECT_EQ(again.Titles().size(), 1);
}

// There is one chooser for both uses. Left open beside the closed options, it has to become modal
// again, take the main window's title and start folder, and write to the main window's field.
TEST_F(FolderDialogs, TheMainWindowTakesBackAChooserLeftOpenByTheOptions) {
  Start();
  {
    DialogAnswerer answerer;
    answerer.onDialog = [&](QWidget*) {
      Child<QToolButton>(*options_, "OptSpeedButton1")->click();
    };
    answerer.Queue("OptBitBtn2");
    form_->MenuEntry("HMenu_OPT")->trigger();
  }
  ASSERT_TRUE(chooser_->isVisible());

  Field("Edit_DDS01")->setText(Shown(pictures_.Path()));
  DialogAnswerer modal;
  modal.onDialog = [&](QWidget* dialog) {
    EXPECT_EQ(dialog, chooser_);
    EXPECT_EQ(Tree()->Directory(), pictures_.Path());
    DoubleClick(TreeEntry("other"));
  };
  modal.Queue("BitBtn1");
  Child<QToolButton>(*form_, "Image_DDS01")->click();
  EXPECT_EQ(modal.Titles(), QStringList{"Zielverzeichnis auswählen"});
  EXPECT_EQ(Field("Edit_DDS01")->text(), Shown(pictures_ / "other/"));
  EXPECT_FALSE(chooser_->isVisible());
}

// One typed name and the name that MoveLogName makes of it.
struct LogNameCase {
  const char* name;
  const char* typed;
  const char* stored;
};

class MoveLogName : public testing::TestWithParam<LogNameCase> {};

// What counts is the part behind the last separator: "../../x.txt" becomes "x.txt". If nothing
// usable is left, as with "logs/" or "a/..", or if the name is one the program uses itself, such
// as "Morvalen.ini", the default name takes its place.
TEST_P(MoveLogName, KeepsOnlyAFileNameInTheProgramFolder) {
  EXPECT_EQ(app::MoveLogName(GetParam().typed), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveLogName,
    testing::Values(LogNameCase{"Plain", "Proto.txt", "Proto.txt"},
                    LogNameCase{"Blanks", " mein log ", " mein log "},
                    LogNameCase{"Empty", "", "MorvalenProto.txt"},
                    LogNameCase{"UpAndOut", "../../x.txt", "x.txt"},
                    LogNameCase{"Absolute", "/etc/passwd", "passwd"},
                    LogNameCase{"FolderOnly", "logs/", "MorvalenProto.txt"},
                    LogNameCase{"Dot", ".", "MorvalenProto.txt"},
                    LogNameCase{"DotDot", "..", "MorvalenProto.txt"},
                    LogNameCase{"DotDotAfterFolder", "a/..", "MorvalenProto.txt"},
                    LogNameCase{"TheSettings", "Morvalen.ini", "MorvalenProto.txt"},
                    LogNameCase{"TheScratchFile", "zspeicher.MRV", "MorvalenProto.txt"},
                    LogNameCase{"TheHelpFile", "Morvalen.hlp", "MorvalenProto.txt"},
                    LogNameCase{"TheTargetFolder", "Defekt", "MorvalenProto.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log name's effect on the next run and the next undo.
class LogNameEffect : public FolderDialogs {
 protected:
  // The order is essential: the settings come before the start, and the picture is written before
  // the folder is opened, so that it is listed and selectAll() picks it up. Sixty equal letters
  // make a file that the search recognises as defective.
  void SetUp() override {
    FolderDialogs::SetUp();
    WriteBytes(program_ / "Morvalen.ini", "[Optionen]\nSprachwahl=0\n");
    Start();
    WriteBytes(pictures_ / "kaputt.jpg", std::string(60, 'b'));
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
    // With this item chosen, the run takes the defective file out of the picture folder, which
    // MoveRun() relies on.
    Child<QRadioButton>(*form_, "RadioGroup_DDS01_Item1")->setChecked(true);
    form_->FileListBox1()->selectAll();
  }
  // Types the name and confirms the options. A failed ASSERT in here ends the helper but not the
  // test that called it.
  void SetLogName(const QString& name) {
    DialogAnswerer answerer;
    answerer.onDialog = [&](QWidget*) { Field("OptEdit3")->setText(name); };
    answerer.Queue("OptBitBtn1");
    form_->MenuEntry("HMenu_OPT")->trigger();
    ASSERT_EQ(answerer.Unexpected(), 0);
  }
  // Works on the selection made in SetUp. The click returns after the closing message has been
  // answered; from then on the picture is gone from its folder and the log describes the move.
  void MoveRun() {
    DialogAnswerer answerer({"OK"});
    Child<QPushButton>(*form_, "BitBtn_DDS01")->click();
    ASSERT_EQ(answerer.Texts(), QStringList{"Die Suche nach defekten Dateien ist beendet."});
    ASSERT_FALSE(Exists(pictures_ / "kaputt.jpg"));
  }
};

// The run comes first, so a log exists under the default name when the name changes. It has to be
// renamed with its content intact, because the undo reads the log under the name now in force.
TEST_F(LogNameEffect, ANewNameTakesTheLogAlongSoTheUndoStillFindsIt) {
  MoveRun();
  const std::string log = ReadBytes(program_ / "MorvalenProto.txt");
  SetLogName("anders.txt");
  EXPECT_EQ(form_->State().LogFileName, "anders.txt");
  EXPECT_FALSE(Exists(program_ / "MorvalenProto.txt"));
  EXPECT_EQ(ReadBytes(program_ / "anders.txt"), log);
  EXPECT_TRUE(form_->MenuEntry("HMenu_RV")->isEnabled());
  form_->MenuEntry("HMenu_RV")->trigger();
  EXPECT_TRUE(Exists(pictures_ / "kaputt.jpg"));
}

TEST_F(LogNameEffect, ANameTakenByAnotherFileKeepsTheLogUnderItsOldName) {
  MoveRun();
  // Written after the run, so both the log and the foreign file exist when the rename is
  // attempted.
  WriteBytes(program_ / "anders.txt", "someone else's");
  std::unique_ptr<DialogAnswerer> errorAnswerer;
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget*) {
    Field("OptEdit3")->setText("anders.txt");
    errorAnswerer = std::make_unique<DialogAnswerer>(QStringList{"OK"});
  };
  answerer.Queue("OptBitBtn1");
  form_->MenuEntry("HMenu_OPT")->trigger();
  ASSERT_NE(errorAnswerer, nullptr);
  ASSERT_EQ(errorAnswerer->Texts().size(), 1);
  // Only the beginning is compared, up to the line break; the remainder of the message is left
  // open.
  EXPECT_TRUE(errorAnswerer->Texts()[0].startsWith(
      "Die Protokolldatei kann nicht umbenannt werden; sie beh\u00e4lt ihren bisherigen Namen.\n"))
      << errorAnswerer->Texts()[0].toStdString();
  EXPECT_FALSE(options_->isVisible());
  // Unlike a settings file that cannot be written, a failed rename also keeps the old name in the
  // state. State, settings file and log on disk thus continue to agree, and the undo below finds
  // its log.
  EXPECT_EQ(form_->State().LogFileName, "MorvalenProto.txt");
  EXPECT_NE(ReadBytes(program_ / "Morvalen.ini").find("Protokolldatei=MorvalenProto.txt\n"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(program_ / "anders.txt"), "someone else's");
  form_->MenuEntry("HMenu_RV")->trigger();
  EXPECT_TRUE(Exists(pictures_ / "kaputt.jpg"));
}

TEST_F(LogNameEffect, AnEmptyNameFallsBackToTheDefaultAndTheRunKeepsItsLog) {
  SetLogName("");
  EXPECT_EQ(form_->State().LogFileName, "MorvalenProto.txt");
  // Sprachwahl was in the file already and stays first; the two new keys follow it in the order in
  // which they are written.
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"),
            "[Optionen]\nSprachwahl=0\nStartverzeichnis=" + testsupport::TrashHome::Get().Home() +
                "\nProtokolldatei=MorvalenProto.txt\n");
  MoveRun();
  EXPECT_NE(ReadBytes(program_ / "MorvalenProto.txt").find("kaputt.jpg"), std::string::npos);
  form_->MenuEntry("HMenu_RV")->trigger();
  EXPECT_TRUE(Exists(pictures_ / "kaputt.jpg"));
  // Once the move has been undone there is nothing left to take back, so the menu entry is
  // disabled.
  EXPECT_FALSE(form_->MenuEntry("HMenu_RV")->isEnabled());
}

TEST_F(LogNameEffect, ANameWithAFolderPartWritesTheLogInsideTheProgramFolder) {
  // Both temporary folders lie side by side: the name points from one into the other.
  const std::string picturesName =
      std::filesystem::path(pictures_.Path()).parent_path().filename().string();
  // The path of the picture folder ends in a separator, so its name is taken from the parent path:
  // "/tmp/abc/" gives "/tmp/abc" and then "abc". Followed literally, the typed name would put the
  // log among the pictures.
  SetLogName(Shown("../" + picturesName + "/log.txt"));
  EXPECT_EQ(form_->State().LogFileName, "log.txt");
  MoveRun();
  EXPECT_FALSE(Exists(pictures_ / "log.txt"));
  EXPECT_NE(ReadBytes(program_ / "log.txt").find("kaputt.jpg"), std::string::npos);
}

}  // namespace
