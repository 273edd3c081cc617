/*
 * Starts the defect search from the main window on real files and checks messages, counters, log,
 * ini file and undo. A test writes its pictures, picks the mode and calls Run, which clicks the
 * start button and returns the message texts once the run is over. The run happens inside that
 * click, so what a test does in the middle of it goes through DuringRun, whose timer fires while
 * the run processes events. The target folder, the log and the ini file lie in the program folder,
 * which the tests read directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

#include "app/Haupt.h"
#include "app/IniFile.h"
#include "platform/FileSystem.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// FF D9 is the JPEG end marker. The run takes a file ending in it as sound and one without it,
// like kBroken, as defective.
const std::string kSound = std::string(60, 's') + "\xFF\xD9";
const std::string kBroken = std::string(60, 'b');
const QString kFinished = "Die Suche nach defekten Dateien ist beendet.";

// Runs `step` every time the window processes its events, and makes that once per file of a run.
class DuringRun : public QObject {
 public:
  // The timer starts at once but fires only when events are processed, which in these tests first
  // happens inside the run. An object must therefore be created before the call to Run.
  explicit DuringRun(std::function<void(int)> step) : step_(std::move(step)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      // Turns count from 1, so a step for turn 1 acts before the first file is tested.
      step_(++turns_);
      // Lets the run's event interval pass, so the next file brings another turn and the turn
      // numbers keep pace with the files.
      testsupport::PassEventInterval();
    });
    timer_.start(0);
  }

 private:
  std::function<void(int)> step_;
  int turns_ = 0;
  QTimer timer_;
};

// Keeps the pictures apart from the program folder, so that files moved to the target folder
// really leave theirs.
class DefectRun : public testing::Test {
 protected:
  void SetUp() override { form_ = testsupport::StartMainWindow(program_); }

  // `count` files in the picture folder, those whose index is in `broken` defective.
  void MakePictures(int count, std::vector<int> broken) {
    for (int i = 0; i < count; ++i) {
      const bool defective = std::find(broken.begin(), broken.end(), i) != broken.end();
      WriteBytes(pictures_ / ("bild" + std::to_string(i) + ".jpg"), defective ? kBroken : kSound);
    }
    // Comes after the writing, so that the list box reads a complete folder.
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
  }

  template <typename T>
  T* Control(const char* name) {
    return testsupport::Child<T>(*form_, name);
  }

  QString Text(const char* label) { return Control<QLabel>(label)->text(); }

  // Without this call a run copies.
  void ChooseMove() { Control<QRadioButton>("RadioGroup_DDS01_Item1")->setChecked(true); }
  // Takes the files of the whole folder tree; without it a run takes only the files selected in
  // the list.
  void Recursive() { Control<QCheckBox>("CheckBox_DDS01")->setChecked(true); }

  // Starts a run and answers its messages; returns the texts shown.
  QStringList Run(QStringList answers = {"OK"}) {
    // Must exist before the click, which returns only after the run and its messages. The two
    // checks below catch a message without an answer as well as an answer without a message.
    testsupport::DialogAnswerer answerer(answers);
    Control<QPushButton>("BitBtn_DDS01")->click();
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(answerer.Unanswered(), 0);
    return answerer.Texts();
  }

  std::vector<std::string> TargetFiles() {
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(program_ / "Defekt/", entries);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    // Sorted because a folder listing promises no order. As the numbers are padded, name order is
    // also the order in which a run placed the files.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A missing popup menu on the file list counts as disabled, like a disabled button or menu.
  bool JobControlsEnabled() {
    return Control<QPushButton>("BitBtn_DDS01")->isEnabled() &&
           Control<QWidget>("PageControl_Haupt1")->isEnabled() &&
           Control<QMenu>("HMenu_Datei")->menuAction()->isEnabled() &&
           form_->FileListBox1()->PopupMenu() != nullptr;
  }

  // Both folders are declared before the window and so outlive it.
  TempDir program_;
  TempDir pictures_;
  std::unique_ptr<app::TFormHaupt> form_;
};

// Twelve files give two digits, hence Defekt01_ to Defekt03_. The test does not rely on the order
// in which the tree is collected: it strips the prefixes and compares the sorted names.
TEST_F(DefectRun, CopyModeCopiesTheDefectiveFilesUnderPaddedNumbers) {
  MakePictures(12, {2, 5, 11});
  Recursive();
  EXPECT_EQ(Run(), QStringList({kFinished}));
  const auto names = TargetFiles();
  ASSERT_EQ(names.size(), 3u);
  std::vector<std::string> originals;
  for (int number = 1; number <= 3; ++number) {
    const std::string prefix = "Defekt0" + std::to_string(number) + "_";
    ASSERT_EQ(names[number - 1].rfind(prefix, 0), 0u) << names[number - 1];
    originals.push_back(names[number - 1].substr(prefix.size()));
  }
  std::sort(originals.begin(), originals.end());
  EXPECT_EQ(originals, (std::vector<std::string>{"bild11.jpg", "bild2.jpg", "bild5.jpg"}));
  for (const auto& name : originals) EXPECT_EQ(ReadBytes(pictures_ / name), kBroken);
  EXPECT_EQ(Text("Label_DDS05"), "12");
  EXPECT_EQ(Text("Label_DDS07"), "12");
  EXPECT_EQ(Text("Label_DDS02"), "3");
  // A finished copy run leaves an empty log and no undo.
  EXPECT_EQ(ReadBytes(program_ / "MorvalenProto.txt"), "");
  EXPECT_FALSE(form_->MenuEntry("HMenu_RV")->isEnabled());
  EXPECT_EQ(form_->State().LastAction, 0);
  EXPECT_TRUE(JobControlsEnabled());
}

// The padding follows the number of files and not that of the defects: nine files need one digit,
// so the four moves get Defekt1_ to Defekt4_.
TEST_F(DefectRun, MoveModeLogsEveryMoveAndTheUndoRestoresEveryFile) {
  MakePictures(9, {0, 3, 4, 8});
  Recursive();
  ChooseMove();
  EXPECT_EQ(Run(), QStringList({kFinished}));
  const auto names = TargetFiles();
  ASSERT_EQ(names.size(), 4u);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i].rfind("Defekt" + std::to_string(i + 1) + "_", 0), 0u) << names[i];
  for (int moved : {0, 3, 4, 8})
    EXPECT_FALSE(Exists(pictures_ / ("bild" + std::to_string(moved) + ".jpg")));
  const std::string log = ReadBytes(program_ / "MorvalenProto.txt");
  // Four moves with a line for the old path and one for the new make eight line ends.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\r'), 8);
  EXPECT_TRUE(form_->MenuEntry("HMenu_RV")->isEnabled());
  EXPECT_EQ(form_->State().LastAction, 1);

  form_->MenuEntry("HMenu_RV")->trigger();
  for (int i = 0; i < 9; ++i)
    EXPECT_TRUE(Exists(pictures_ / ("bild" + std::to_string(i) + ".jpg"))) << i;
  EXPECT_TRUE(TargetFiles().empty());
  // The undo reads the log but does not change it; what prevents a second undo is the disabled
  // entry and the last action set to 0.
  EXPECT_EQ(ReadBytes(program_ / "MorvalenProto.txt"), log);
  EXPECT_FALSE(form_->MenuEntry("HMenu_RV")->isEnabled());
  EXPECT_EQ(form_->State().LastAction, 0);
  form_->close();
  // The default of 9 tells a missing entry from a stored 0.
  EXPECT_EQ(app::IniFile(program_ / "Morvalen.ini").ReadInteger("Optionen", "LetzteAktion", 9), 0);
}

// A finished move run counts as the last action even if it moved nothing, so the undo is offered
// with an empty log.
TEST_F(DefectRun, MoveModeWithNothingDefectiveWritesAnEmptyLogAndEnablesTheUndo) {
  MakePictures(3, {});
  Recursive();
  ChooseMove();
  Run();
  EXPECT_EQ(ReadBytes(program_ / "MorvalenProto.txt"), "");
  EXPECT_TRUE(form_->MenuEntry("HMenu_RV")->isEnabled());
  form_->close();
  EXPECT_EQ(app::IniFile(program_ / "Morvalen.ini").ReadInteger("Optionen", "LetzteAktion", 9), 1);
}

TEST_F(DefectRun, ASecondCopyRunSkipsTakenNamesButCountsThem) {
  MakePictures(4, {1});
  Recursive();
  Run();
  // The changed content shows whether the second run overwrites the copy. It must leave the file
  // alone and still count the defect.
  WriteBytes(program_ / "Defekt/Defekt1_bild1.jpg", "changed by the user");
  Run();
  EXPECT_EQ(Text("Label_DDS02"), "1");
  EXPECT_EQ(TargetFiles(), std::vector<std::string>{"Defekt1_bild1.jpg"});
  EXPECT_EQ(ReadBytes(program_ / "Defekt/Defekt1_bild1.jpg"), "changed by the user");
}

TEST_F(DefectRun, AbortStopsBeforeTheNextFileAndLogsTheMovesSoFar) {
  // All files are defective, so the number of moved files must equal the number tested.
  MakePictures(30, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29});
  Recursive();
  ChooseMove();
  bool busyDuringRun = false;
  // Turn 1 records that the start button is off during the run; turn 10 asks it to stop.
  DuringRun abortLater([&](int turn) {
    if (turn == 1) busyDuringRun = !Control<QPushButton>("BitBtn_DDS01")->isEnabled();
    if (turn == 10) Control<QPushButton>("BitBtn_DDS02")->click();
  });
  EXPECT_EQ(Run(), QStringList({kFinished}));
  EXPECT_TRUE(busyDuringRun);
  const int tested = Text("Label_DDS07").toInt();
  EXPECT_GT(tested, 0);
  EXPECT_LT(tested, 30);
  EXPECT_EQ(TargetFiles().size(), static_cast<std::size_t>(tested));
  const std::string log = ReadBytes(program_ / "MorvalenProto.txt");
  // Two lines for each move made before the abort.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * tested);
  EXPECT_EQ(form_->State().LastAction, 1);
  EXPECT_TRUE(JobControlsEnabled());
}

TEST_F(DefectRun, ClosingTheWindowDuringAMoveRunStopsItAndSavesItsLastAction) {
  MakePictures(30, {});
  Recursive();
  ChooseMove();
  form_->show();
  bool closedAtOnce = true;
  DuringRun closeLater([&](int turn) {
    // The window refuses to close while the run is going on, so close() returns false here; it
    // closes after the run has stopped.
    if (turn == 5) closedAtOnce = form_->close();
  });
  Run();
  EXPECT_FALSE(closedAtOnce);
  EXPECT_LT(Text("Label_DDS07").toInt(), 30);
  // Lets the postponed close take place before visibility is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(app::IniFile(program_ / "Morvalen.ini").ReadInteger("Optionen", "LetzteAktion", 9), 1);
}

// The run clears an old abort request when it starts, so all five files are tested.
TEST_F(DefectRun, AnAbortClickBeforeTheRunDoesNotCancelIt) {
  MakePictures(5, {4});
  Recursive();
  Control<QPushButton>("BitBtn_DDS02")->click();
  Run();
  EXPECT_EQ(Text("Label_DDS07"), "5");
}

TEST_F(DefectRun, EveryRunLetsTheWindowAnswerBeforeItsFirstFile) {
  MakePictures(5, {4});
  Recursive();
  Run();
  // At once after the first run: its event clock must not carry over.
  DuringRun abortAtOnce([&](int turn) {
    if (turn == 1) Control<QPushButton>("BitBtn_DDS02")->click();
  });
  Run();
  // The abort in the first turn takes effect before any file was tested, which shows that events
  // are processed ahead of the first file.
  EXPECT_EQ(Text("Label_DDS07"), "0");
}

TEST_F(DefectRun, AMoveRunStoppedByAnUnreadableFileKeepsItsUndo) {
  MakePictures(20, {0, 1});
  Recursive();
  ChooseMove();
  // What an earlier move run left: its file in the target folder and its log.
  TempDir earlier;
  // Twenty files give names with two digits, so Defekt1_alt.jpg cannot collide with the names of
  // this run.
  WriteBytes(program_ / "Defekt/Defekt1_alt.jpg", kBroken);
  WriteBytes(program_ / "MorvalenProto.txt",
             earlier / "alt.jpg" + "\r\n" + program_ / "Defekt/Defekt1_alt.jpg" + "\r\n");
  std::string removed;
  DuringRun removeOne([&](int turn) {
    if (turn != 1) return;
    // Every file of the list is still untested; the last one collected goes.
    removed = form_->State().WorkList.back();
    std::remove(removed.c_str());
  });
  const QStringList texts = Run({"OK"});
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0].toStdString(), "Datei " + removed +
                                        " kann nicht ge\xC3\xB6"
                                        "ffnet werden");
  // The file that cannot be opened is not counted as tested.
  EXPECT_EQ(Text("Label_DDS07"), "19");
  EXPECT_EQ(Text("Label_DDS02"), "2");
  const std::string log = ReadBytes(program_ / "MorvalenProto.txt");
  // Only this run's two moves are left in the log; the earlier run's pair was replaced.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
  EXPECT_EQ(form_->State().LastAction, 1);
  EXPECT_TRUE(form_->MenuEntry("HMenu_RV")->isEnabled());
  EXPECT_TRUE(JobControlsEnabled());

  form_->MenuEntry("HMenu_RV")->trigger();
  EXPECT_EQ(ReadBytes(pictures_ / "bild0.jpg"), kBroken);
  EXPECT_EQ(ReadBytes(pictures_ / "bild1.jpg"), kBroken);
  // The earlier file stays in the target folder, because its pair is no longer in the log and the
  // undo knows nothing of it.
  EXPECT_EQ(TargetFiles(), std::vector<std::string>{"Defekt1_alt.jpg"});
  EXPECT_FALSE(Exists(earlier / "alt.jpg"));
}

TEST_F(DefectRun, ACopyRunStoppedByAnUnreadableFileLeavesTheEarlierUndo) {
  MakePictures(5, {0, 1, 2, 3, 4});
  Recursive();
  WriteBytes(program_ / "MorvalenProto.txt", "earlier log\r\n");
  // Sets up the state an earlier move run would have left, which the stopped copy run must not
  // touch.
  form_->State().LastAction = 1;
  form_->MenuEntry("HMenu_RV")->setEnabled(true);
  DuringRun replaceOne([&](int turn) {
    if (turn != 1) return;
    const std::string last = form_->State().WorkList.back();
    std::remove(last.c_str());
    testsupport::MakeFolders(last);  // no longer a file
  });
  const QStringList texts = Run({"OK"});
  ASSERT_EQ(texts.size(), 1);
  EXPECT_NE(texts[0], kFinished);
  // The four files before the last were copied, yet the log still holds the earlier run's text.
  EXPECT_EQ(TargetFiles().size(), 4u);
  EXPECT_EQ(ReadBytes(program_ / "MorvalenProto.txt"), "earlier log\r\n");
  EXPECT_EQ(form_->State().LastAction, 1);
  EXPECT_TRUE(form_->MenuEntry("HMenu_RV")->isEnabled());
}

TEST_F(DefectRun, AMoveRunWhoseLogCannotBeCreatedMovesNothingAndSaysWhy) {
  MakePictures(3, {1});
  Recursive();
  ChooseMove();
  const QString cannotCreate =
      "Die Protokolldatei kann nicht angelegt werden; es wird keine Datei getestet oder "
      "verschoben.";
  // The first name lies in a folder that does not exist, the second is longer than the 255 bytes
  // usual file systems allow.
  for (const std::string& name : {std::string("fehlt/MorvalenProto.txt"), std::string(300, 'x')}) {
    SCOPED_TRACE(name);
    form_->State().LogFileName = name;
    const QStringList texts = Run({"OK"});
    ASSERT_EQ(texts.size(), 1);
    // The fixed text is followed by a line break and the detail, which must contain the log's
    // name.
    EXPECT_TRUE(texts[0].startsWith(cannotCreate + "\n")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(name))) << texts[0].toStdString();
    EXPECT_EQ(ReadBytes(pictures_ / "bild1.jpg"), kBroken);
    EXPECT_EQ(Text("Label_DDS07"), "0");
    EXPECT_EQ(form_->State().LastAction, 0);
    EXPECT_FALSE(form_->MenuEntry("HMenu_RV")->isEnabled());
    EXPECT_TRUE(JobControlsEnabled());
  }
  EXPECT_TRUE(TargetFiles().empty());
}

TEST_F(DefectRun, EveryMoveIsInTheLogAndTheUndoOfferedWhileTheRunGoesOn) {
  std::vector<int> all(30);
  std::iota(all.begin(), all.end(), 0);
  MakePictures(30, all);
  Recursive();
  ChooseMove();
  int checked = 0;
  DuringRun look([&](int turn) {
    // Skips the first two turns, when a move need not have been logged yet. Turns 3 to 20 make the
    // 18 checks counted at the end.
    if (turn < 3 || turn > 20) return;
    // What a kill at this moment would leave: every file gone from its folder is in the log,
    // and the next start offers the undo.
    std::string pairs;
    for (const auto& name : TargetFiles()) {
      // Cuts the name after its first underscore: Defekt03_bild7.jpg gives bild7.jpg, from which
      // the old path is rebuilt.
      const std::string own = name.substr(name.find('_') + 1);
      pairs += pictures_ / own + "\r\n" + program_ / "Defekt/" + name + "\r\n";
    }
    EXPECT_EQ(ReadBytes(program_ / "MorvalenProto.txt"), pairs) << turn;
    // The ini file must say 1 during the run already, as a killed program would never reach the
    // saving at close.
    EXPECT_EQ(app::IniFile(program_ / "Morvalen.ini").ReadInteger("Optionen", "LetzteAktion", 9), 1)
        << turn;
    EXPECT_TRUE(form_->MenuEntry("HMenu_RV")->isEnabled());
    ++checked;
  });
  EXPECT_EQ(Run(), QStringList({kFinished}));
  EXPECT_EQ(checked, 18);
}

TEST_F(DefectRun, TheUndoMovesBackOnlyWhatARunPlacedAndTellsNothing) {
  MakePictures(2, {0});
  WriteBytes(pictures_ / "Defekt1_bild1.jpg", "moved by hand");
  WriteBytes(program_ / "Defekt/Defekt1_bild0.jpg", kBroken);
  std::remove((pictures_ / "bild0.jpg").c_str());
  // Three pairs, of which only the last may be undone. The first has a relative old path. The
  // second would rename the user's bild1.jpg to notes.txt, but bild1.jpg is not a name a run
  // gives. The third is a real move whose old place is free.
  WriteBytes(program_ / "MorvalenProto.txt",
             "bild1.jpg\r\n" + pictures_ / "Defekt1_bild1.jpg" + "\r\n" + pictures_ / "notes.txt" +
                 "\r\n" + pictures_ / "bild1.jpg" + "\r\n" + pictures_ / "bild0.jpg" + "\r\n" +
                 program_ / "Defekt/Defekt1_bild0.jpg" + "\r\n");
  form_->State().LastAction = 1;
  form_->MenuEntry("HMenu_RV")->setEnabled(true);
  testsupport::DialogAnswerer answerer;
  form_->MenuEntry("HMenu_RV")->trigger();
  EXPECT_EQ(answerer.Texts(), QStringList());
  EXPECT_EQ(ReadBytes(pictures_ / "bild0.jpg"), kBroken);
  EXPECT_EQ(ReadBytes(pictures_ / "bild1.jpg"), kSound);
  EXPECT_EQ(ReadBytes(pictures_ / "Defekt1_bild1.jpg"), "moved by hand");
  EXPECT_FALSE(Exists(pictures_ / "notes.txt"));
  EXPECT_FALSE(form_->MenuEntry("HMenu_RV")->isEnabled());
}

TEST_F(DefectRun, SelectionModeTakesTheSelectedFilesInListOrder) {
  MakePictures(5, {0, 1, 2, 3, 4});
  ui::TFileListBox* files = form_->FileListBox1();
  // Selected out of order on purpose: the rows 4, 1, 3 must come out as 1, 3, 4.
  for (int row : {4, 1, 3}) files->item(row)->setSelected(true);
  Run();
  std::vector<std::string> expected;
  for (int row : {1, 3, 4})
    expected.push_back(pictures_.Path() + files->item(row)->text().toStdString());
  EXPECT_EQ(form_->State().WorkList, expected);
  EXPECT_EQ(form_->State().CurrentDir, pictures_.Path());
  EXPECT_EQ(Text("Label_DDS02"), "3");
}

// Two ways to have nothing to do: no selection gives a message, a tree without pictures gives
// none. In neither case is a log created.
TEST_F(DefectRun, WithoutFilesTheRunEnds) {
  MakePictures(2, {});
  EXPECT_EQ(Run(),
            QStringList({"Es wurde noch keine Datei ausgew\xC3\xA4hlt!"}));  // nothing selected
  WriteBytes(pictures_ / "leer/notes.txt", "no pictures");
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_ / "leer"));
  Recursive();
  EXPECT_EQ(Run({}), QStringList());  // a tree without pictures ends silently
  EXPECT_TRUE(JobControlsEnabled());
  EXPECT_FALSE(Exists(program_ / "MorvalenProto.txt"));
}

TEST_F(DefectRun, TheTargetFieldsHintShowsItsFolderOrAskForOne) {
  auto* field = Control<QLineEdit>("Edit_DDS01");
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // The hint is set when the mouse moves over the field, so sending the event by hand is enough.
  QCoreApplication::sendEvent(field, &move);
  EXPECT_EQ(field->toolTip().toStdString(), program_ / "Defekt/");
  field->clear();
  QCoreApplication::sendEvent(field, &move);
  EXPECT_EQ(field->toolTip(), "Zielverzeichnis festlegen. Bitte klicken !!!");
}

// One answerer serves both runs with one OK each. The second run finds its target name taken and
// still ends with the same message.
TEST_F(DefectRun, TheMenuEntriesStartTheSameRun) {
  MakePictures(2, {0});
  Recursive();
  testsupport::DialogAnswerer answerer({"OK", "OK"});
  form_->MenuEntry("HMenu_DDS")->trigger();
  form_->MenuEntry("PMenu01_DDS")->trigger();
  EXPECT_EQ(answerer.Texts(), QStringList({kFinished, kFinished}));
}

}  // namespace
