/*
 * Drives the JPEG reduction through the main window as a user would, then compares the files on
 * disk, the message texts and the counters in the labels. Each test starts a window on temporary
 * folders, writes pictures, ticks boxes and clicks the start button while a dialog answerer
 * replies to the modal messages. The early tests use byte strings with a JPEG frame around filler,
 * so that sizes can be predicted exactly; the re-encoding tests at the end need real encoded
 * pictures. Pictures and settings must be written before the step that reads them, which is why
 * some tests close the window and start it again.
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
#include <QTabWidget>
#include <QTimer>

#include "app/Haupt.h"
#include "platform/FileSystem.h"
#include "support/DialogAnswerer.h"
#include "support/JpegPictures.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::DecodePixels;
using testsupport::EncodePicture;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// SOI and APP0 (20 bytes), an APP1 of 258 bytes at offset 20, image bytes, EOI and 100 bytes of
// trailing data: 2080 bytes, from which the application segment and the trailing data go.
const std::string kApp0 =
    std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
// The length field 0x0100 is 256 and counts itself plus the 254 payload bytes; with the two marker
// bytes the segment takes 258.
const std::string kApp1 = std::string("\xFF\xE1\x01\x00", 4) + std::string(254, 'e');
const std::string kImage = std::string(1700, 'x') + "\xFF\xD9";
const std::string kTrailing(100, 'T');
const std::string kPicture = kApp0 + kApp1 + kImage + kTrailing;
// What is left once both cuts are made: 20 + 1702 = 1722 bytes, which is 2080 - 358.
const std::string kReduced = kApp0 + kImage;
constexpr int kSavedPerPicture = 258 + 100;

const QString kDone = "Die Verkleinerung der JPEG-Dateien ist abgeschlossen.";
const QString kCancelled = "Die Verkleinerung der JPEG-Dateien wurde abgebrochen.";
const QString kGermanWarning = QString::fromUtf8(
    "Wenn Sie sich nicht sicher sind ob Ihr Grafikprogramm die Dateien\n"
    "nach dem Verkleinern noch anzeigen kann, verwenden Sie bitte die\n"
    "Funktion Kopien verkleinern oder lassen Sie zuerst einmal nur\n"
    "Sicherheitskopien verkleinern.\n"
    "Drücken Sie Abbrechen um die nötigen Einstellungen vorzunehmen.");

// Holds one running main window and its three folders: one for the program's own files, one for
// the pictures and one as the target for copies.
class ReduceRun : public testing::Test {
 protected:
  void SetUp() override { Start(""); }

  // The settings go to disk before the window is created, so that it starts with them. An empty
  // string writes nothing and leaves an existing settings file as it is, which lets a test restart
  // the window on the settings its predecessor saved.
  void Start(const std::string& settings) {
    if (!settings.empty()) WriteBytes(program_ / "Morvalen.ini", settings);
    form_ = testsupport::StartMainWindow(program_);
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
  }

  void MakePictures(int count) {
    for (int i = 0; i < count; ++i)
      WriteBytes(pictures_ / ("bild" + std::to_string(i) + ".jpg"), kPicture);
    // The window already shows this folder, so the list is refreshed to take in files written
    // behind its back.
    form_->FileListBox1()->Update();
  }

  template <typename T>
  T* Control(const char* name) {
    return testsupport::Child<T>(*form_, name);
  }

  void Tick(std::initializer_list<const char*> boxes) {
    for (const char* box : boxes) Control<QCheckBox>(box)->setChecked(true);
  }

  // An empty target selects copy mode without naming a folder, the case the run has to refuse.
  void ChooseCopies(const std::string& target) {
    Control<QRadioButton>("RadioGroup_DV01_Item1")->setChecked(true);
    Control<QLineEdit>("Edit_DV01")->setText(QString::fromStdString(target));
  }

  // Clicks the start button and gives the answers in order, one for each dialog. Both counters
  // must be zero, so a test also fixes the exact number of dialogs: one too many or one too few
  // fails it, and an empty list means that no dialog may appear.
  QStringList Run(QStringList answers) {
    // It has to exist before the click, because click() returns only after the modal dialogs have
    // been dealt with.
    testsupport::DialogAnswerer answerer(answers);
    Control<QPushButton>("BitBtn_DV01")->click();
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(answerer.Unanswered(), 0);
    return answerer.Texts();
  }

  QString Text(const char* label) { return Control<QLabel>(label)->text(); }

  // Starts the run, answers its warning and clicks Abort on the fifth turn of the event loop
  // after it; the texts of the messages shown.
  QStringList RunAndAbort() {
    // The timer and its counter are declared before the answerer, whose callback refers to the
    // timer, so they outlive it.
    int turns = 0;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
      // Equality rather than >= makes this a single click, although the timer goes on firing until
      // the function returns.
      if (++turns == 5) Control<QPushButton>("BitBtn_DV02")->click();
      testsupport::PassEventInterval();
    });
    // The first answer is for the warning, the second for the message that ends the run.
    testsupport::DialogAnswerer answerer({"OK", "OK"});
    // The warning's own event loop must not count: start clicking once it is answered.
    answerer.onDialog = [&](QWidget*) {
      if (!clicker.isActive()) clicker.start(0);
    };
    Control<QPushButton>("BitBtn_DV01")->click();
    return answerer.Texts();
  }

  // True when both the start button and the file menu are enabled; the tests check it after a run
  // to see that the window can be used again.
  bool Idle() {
    return Control<QPushButton>("BitBtn_DV01")->isEnabled() &&
           Control<QMenu>("HMenu_Datei")->menuAction()->isEnabled();
  }

  TempDir program_;
  TempDir pictures_;
  TempDir target_;
  // Declared last and so destroyed first: the window is gone before the folders it works on are
  // removed.
  std::unique_ptr<app::TFormHaupt> form_;
};

// Both inputs are missing at first, and only the message about the data appears. Ticking a box
// settles that one and brings up the message about the target.
TEST_F(ReduceRun, AsksForTheDataToRemoveFirstThenForTheTargetBeforeAnyFileIsCollected) {
  MakePictures(1);  // nothing selected: message 9002 would come if files were collected
  ChooseCopies("");
  EXPECT_EQ(
      Run({"OK"}),
      QStringList({"Sie haben noch nicht ausgew\xC3\xA4hlt welche Daten entfernt werden sollen!"}));
  Tick({"CheckBox_DV02"});
  EXPECT_EQ(Run({"OK"}), QStringList({"Sie haben noch kein Zielverzeichnis angegeben!"}));
  EXPECT_TRUE(Idle());
}

TEST_F(ReduceRun, ReducesTheOriginalsAfterTheWarningAndCountsTheBytesSaved) {
  MakePictures(3);
  Tick({"CheckBox_DV01", "CheckBox_DV02", "CheckBox_DV03", "CheckBox_DV04"});
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadBytes(pictures_ / ("bild" + std::to_string(i) + ".jpg")), kReduced);
  // 3 * 358 = 1074 bytes. Label_DV03 shows the bytes saved, Label_DV06 the files collected and
  // Label_DV08 the files done.
  EXPECT_EQ(Text("Label_DV03"), QString::number(3 * kSavedPerPicture));
  EXPECT_EQ(Text("Label_DV06"), "3");
  EXPECT_EQ(Text("Label_DV08"), "3");
  // The scratch file keeps what the last segment cut left: the file before its trailing cut.
  EXPECT_EQ(ReadBytes(program_ / "ZSpeicher.mrv"), kApp0 + kImage + kTrailing);
  EXPECT_TRUE(Idle());
}

// Closing the warning counts as refusing it. One answer for each run also proves that no closing
// message follows a refusal.
TEST_F(ReduceRun, AbortOrClosingTheWarningTouchesNoFile) {
  MakePictures(2);
  Tick({"CheckBox_DV01", "CheckBox_DV02"});
  EXPECT_EQ(Run({"Abort"}), QStringList({kGermanWarning}));
  EXPECT_EQ(Run({"<close>"}), QStringList({kGermanWarning}));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ReadBytes(pictures_ / ("bild" + std::to_string(i) + ".jpg")), kPicture);
  // The files are collected before the warning is answered, so the total already stands at 2 while
  // the count of files done stays at 0.
  EXPECT_EQ(Text("Label_DV06"), "2");
  EXPECT_EQ(Text("Label_DV08"), "0");
  EXPECT_TRUE(Idle());
}

TEST_F(ReduceRun, TheEnglishWarningHasAnEmptyFourthLine) {
  // SetUp has already started a window without settings. It is closed first, so that the new one
  // is created with the language entry in place.
  form_.reset();
  Start("[Optionen]\nSprache=10000\n");
  MakePictures(1);
  Tick({"CheckBox_DV01", "CheckBox_DV04"});
  const QStringList texts = Run({"Abort"});
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0].split('\n'),
            QStringList({"If you are not sure whether your graficprogram is able to display",
                         "the reduced files, please choose the function 'reduce copies'",
                         "first or test it with backup files.", "",
                         "Press abort to make the necessary adjustments."}));
}

// The name bild1.jpg is already taken in the target folder. That file still counts as done but
// saves nothing, hence 3 files and 2 * 358 = 716 bytes.
TEST_F(ReduceRun, CopyModeReducesCopiesAndLeavesOriginalsAndTakenNamesAlone) {
  MakePictures(3);
  WriteBytes(target_ / "bild1.jpg", "a file of the user's");
  Tick({"CheckBox_DV01", "CheckBox_DV02", "CheckBox_DV04"});
  ChooseCopies(target_.Path());
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadBytes(pictures_ / ("bild" + std::to_string(i) + ".jpg")), kPicture);
  EXPECT_EQ(ReadBytes(target_ / "bild0.jpg"), kReduced);
  EXPECT_EQ(ReadBytes(target_ / "bild1.jpg"), "a file of the user's");
  EXPECT_EQ(ReadBytes(target_ / "bild2.jpg"), kReduced);
  EXPECT_EQ(Text("Label_DV08"), "3");
  EXPECT_EQ(Text("Label_DV03"), QString::number(2 * kSavedPerPicture));
}

// The write protection belongs to the original and must not hinder the work on its copy;
// afterwards the original is still protected.
TEST_F(ReduceRun, CopyModeReducesTheCopyOfAReadOnlyOriginal) {
  WriteBytes(pictures_ / "cd.jpg", kPicture);
  testsupport::MakeReadOnly(pictures_ / "cd.jpg");
  Tick({"CheckBox_DV01", "CheckBox_DV02", "CheckBox_DV04"});
  ChooseCopies(target_.Path());
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  EXPECT_EQ(ReadBytes(pictures_ / "cd.jpg"), kPicture);
  EXPECT_TRUE(platform::IsReadOnly(pictures_ / "cd.jpg"));
  EXPECT_EQ(ReadBytes(target_ / "cd.jpg"), kReduced);
}

// In the pictures' own folder each target name is taken by the original itself, and the second
// target is never created. Both runs still end with the normal closing message and no error
// dialog.
TEST_F(ReduceRun, CopyModeIntoTheFilesOwnFolderOrAMissingFolderTouchesNothing) {
  MakePictures(2);
  Tick({"CheckBox_DV01", "CheckBox_DV02"});
  ChooseCopies(pictures_.Path());
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  ChooseCopies(target_ / "weg/");
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ReadBytes(pictures_ / ("bild" + std::to_string(i) + ".jpg")), kPicture);
  EXPECT_EQ(Text("Label_DV03"), "0");
}

TEST_F(ReduceRun, AReadOnlyOriginalStopsTheRunWithItsErrorAndTheWindowIsUsableAgain) {
  WriteBytes(pictures_ / "fest.jpg", kPicture);
  testsupport::MakeReadOnly(pictures_ / "fest.jpg");
  form_->FileListBox1()->Update();
  // CheckBox_DV01 stays unticked here, so the run takes its files from the selection in the list.
  form_->FileListBox1()->selectAll();
  Tick({"CheckBox_DV02"});
  const QStringList texts = Run({"OK", "OK"});
  // The error text takes the place of the closing message: there are two dialogs, not three.
  EXPECT_EQ(texts,
            QStringList({kGermanWarning,
                         QString::fromStdString(platform::OpenErrorText(pictures_ / "fest.jpg"))}));
  EXPECT_EQ(ReadBytes(pictures_ / "fest.jpg"), kPicture);
  EXPECT_EQ(Text("Label_DV08"), "0");
  EXPECT_TRUE(Idle());
}

// The files already end at their end-of-image marker, so the trailing cut finds nothing. A file
// counts as done even when it gets no shorter.
TEST_F(ReduceRun, OnlyTheTrailingCutOnCleanFilesCountsFilesButNoBytes) {
  for (int i = 0; i < 2; ++i)
    WriteBytes(pictures_ / ("sauber" + std::to_string(i) + ".jpg"), kReduced);
  Tick({"CheckBox_DV01", "CheckBox_DV04"});
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  EXPECT_EQ(Text("Label_DV08"), "2");
  EXPECT_EQ(Text("Label_DV03"), "0");
}

TEST_F(ReduceRun, AbortDuringTheRunStopsAfterTheNextFile) {
  // Forty files are enough for the run to be still going when the click comes on the fifth turn.
  MakePictures(40);
  Tick({"CheckBox_DV01", "CheckBox_DV02"});
  EXPECT_EQ(RunAndAbort(), QStringList({kGermanWarning, kCancelled}));
  const int done = Text("Label_DV08").toInt();
  EXPECT_GT(done, 0);
  EXPECT_LT(done, 40);
  // Only CheckBox_DV02 is ticked among the cuts, so each file loses its 258-byte segment and keeps
  // the trailing 100 bytes. Five files done would show 1290.
  EXPECT_EQ(Text("Label_DV03"), QString::number(done * 258));
  EXPECT_TRUE(Idle());
}

TEST_F(ReduceRun, TheMenuEntriesStartTheSameRunOnTheirTab) {
  Control<QTabWidget>("PageControl_Haupt1")->setCurrentIndex(1);
  // Run() would click the button, so the answerer is set up by hand here. With no box ticked, each
  // menu entry gets as far as the first check, and two equal messages show that both entries lead
  // there.
  testsupport::DialogAnswerer answerer({"OK", "OK"});
  form_->MenuEntry("HMenu_DV")->trigger();
  form_->MenuEntry("PMenu01_DV")->trigger();
  const QString nothingChosen =
      QString::fromUtf8("Sie haben noch nicht ausgewählt welche Daten entfernt werden sollen!");
  EXPECT_EQ(answerer.Texts(), QStringList({nothingChosen, nothingChosen}));
}

TEST_F(ReduceRun, TheTargetFieldsHintShowsItsFolderOrAsksForOne) {
  auto* field = Control<QLineEdit>("Edit_DV01");
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // The hint is brought up to date on a mouse move, so a move is sent before each check. sendEvent
  // delivers at once and does not take ownership, so the same event on the stack can be sent
  // twice.
  QCoreApplication::sendEvent(field, &move);
  EXPECT_EQ(field->toolTip(), "Zielverzeichnis festlegen. Bitte klicken !!!");
  field->setText("/ziel/");
  QCoreApplication::sendEvent(field, &move);
  EXPECT_EQ(field->toolTip(), "/ziel/");
}

TEST_F(ReduceRun, ATreeWithoutPicturesEndsSilently) {
  WriteBytes(pictures_ / "notes.txt", "no pictures");
  Tick({"CheckBox_DV01", "CheckBox_DV03"});
  EXPECT_EQ(Run({}), QStringList());
  EXPECT_TRUE(Idle());
}

// ---- The fourth choice: the lossless re-encode of the picture data.

const std::string kExif = std::string("Exif\0\0MM\0*", 10) + std::string(300, 'x');

// A real picture that can be decoded, unlike kPicture. Its APP1 segment has 310 payload bytes, 314
// with marker and length; different widths give files of different sizes.
std::string Photo(int width, bool arithmetic = false) {
  return EncodePicture(
      {.width = width, .height = 48, .segments = {{0xE1, kExif}}, .arithmetic = arithmetic});
}

TEST_F(ReduceRun, TheFourthBoxAloneReEncodesKeepingEverySegmentAndShowsTheSaving) {
  const std::vector<std::string> photos = {Photo(64), Photo(120), Photo(200)};
  for (std::size_t i = 0; i < photos.size(); ++i)
    WriteBytes(pictures_ / ("foto" + std::to_string(i) + ".jpg"), photos[i]);
  EXPECT_FALSE(Control<QCheckBox>("CheckBox_DV05")->isChecked());
  Tick({"CheckBox_DV01", "CheckBox_DV05"});
  EXPECT_EQ(Run({"OK", "OK"}), QStringList({kGermanWarning, kDone}));
  std::int64_t saved = 0;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const std::string now = ReadBytes(pictures_ / ("foto" + std::to_string(i) + ".jpg"));
    EXPECT_LT(now.size(), photos[i].size());
    // Equal pixels with fewer bytes show that the re-encode loses nothing. The segment must
    // survive because no box for a cut is ticked.
    EXPECT_EQ(DecodePixels(now), DecodePixels(photos[i]));
    EXPECT_NE(now.find(kExif), std::string::npos);
    saved += static_cast<std::int64_t>(photos[i].size() - now.size());
  }
  EXPECT_EQ(Text("Label_DV03"), QString::number(saved));
  EXPECT_EQ(Text("Label_DV08"), "3");
  EXPECT_TRUE(Idle());
}

// An arithmetically coded picture is not re-encoded, but its segment is still cut. The list of
// such files comes in a dialog of its own between the warning and the closing message.
TEST_F(ReduceRun, AFileTheReEncodeMustLeaveIsToldAfterTheRunWithTheCutsMade) {
  const std::string arithmetic = Photo(64, true);
  WriteBytes(pictures_ / "a.jpg", arithmetic);
  Tick({"CheckBox_DV01", "CheckBox_DV02", "CheckBox_DV05"});
  const QStringList texts = Run({"OK", "OK", "OK"});
  ASSERT_EQ(texts.size(), 3);
  EXPECT_EQ(texts[1],
            QString::fromStdString("Diese Dateien wurden nicht optimiert:\n" + pictures_ / "a.jpg" +
                                   ": nicht optimiert: arithmetisch kodiert"));
  EXPECT_EQ(texts[2], kDone);
  // The 4 bytes are the segment's marker and length field, so the file shrinks by 310 + 4 = 314.
  EXPECT_EQ(ReadBytes(pictures_ / "a.jpg").size(), arithmetic.size() - kExif.size() - 4);
}

TEST_F(ReduceRun, AbortDuringAReEncodingRunLeavesEveryFileOldOrNewAndCountsTheNewOnes) {
  std::vector<std::string> photos;
  for (int i = 0; i < 40; ++i) {
    photos.push_back(Photo(64 + 8 * i));
    WriteBytes(pictures_ / ("foto" + std::to_string(i) + ".jpg"), photos.back());
  }
  Tick({"CheckBox_DV01", "CheckBox_DV05"});
  EXPECT_EQ(RunAndAbort(), QStringList({kGermanWarning, kCancelled}));
  const int done = Text("Label_DV08").toInt();
  EXPECT_LT(done, 40);
  int changed = 0;
  std::int64_t saved = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string now = ReadBytes(pictures_ / ("foto" + std::to_string(i) + ".jpg"));
    // A file equal to its original counts as untouched. Any other must decode to the same pixels,
    // which a half-written file would not.
    if (now == photos[i]) continue;
    ++changed;
    saved += static_cast<std::int64_t>(photos[i].size() - now.size());
    EXPECT_EQ(DecodePixels(now), DecodePixels(photos[i])) << i;
  }
  // The labels must agree with what is on disk, so files that were prepared but not replaced may
  // not be counted.
  EXPECT_EQ(changed, done);
  EXPECT_EQ(Text("Label_DV03"), QString::number(saved));
  EXPECT_TRUE(Idle());
}

TEST_F(ReduceRun, TheFourthBoxIsKeptInTheSettingsAndAloneIsEnoughToRun) {
  // click() also emits the clicked signal, as a user's click does, which setChecked() would not.
  // The entry is looked for while the window is still open, so it must not be written only on
  // closing.
  Control<QCheckBox>("CheckBox_DV05")->click();
  EXPECT_NE(ReadBytes(program_ / "Morvalen.ini").find("BilddatenOptimieren=1"), std::string::npos);
  form_.reset();
  Start("");
  EXPECT_TRUE(Control<QCheckBox>("CheckBox_DV05")->isChecked());
  // Nothing selected in the list: the run goes past the "nothing chosen" check to the collection.
  MakePictures(1);
  EXPECT_EQ(Run({"OK"}), QStringList({"Es wurde noch keine Datei ausgew\xC3\xA4hlt!"}));
  Control<QCheckBox>("CheckBox_DV05")->click();
  form_.reset();
  Start("");
  EXPECT_FALSE(Control<QCheckBox>("CheckBox_DV05")->isChecked());
}

}  // namespace
