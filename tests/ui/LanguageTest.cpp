// Switching the language at run time: the language dialog, ApplyLanguage and what follows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

#include "app/Haupt.h"
#include "reduce/SegmentBytes.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/Catalogue.h"
#include "ui/Dialogs.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Child;
using testsupport::DialogAnswerer;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// What the user reads: accelerator marks are not drawn.
QString Drawn(QString text) {
  // A doubled mark stands for a real ampersand, so it is set aside before the single ones are
  // removed: "A && &B" becomes "A & B". Removing all marks at once would lose the real one as
  // well.
  text.replace("&&", QChar(0x1));
  text.remove('&');
  text.replace(QChar(0x1), '&');
  return text;
}

// Group boxes and menus carry their caption as a title, the others as text. A control of another
// kind marks the test as failed and yields an empty string.
QString CaptionOf(QObject* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  if (auto* action = qobject_cast<QAction*>(control)) return action->text();
  if (auto* menu = qobject_cast<QMenu*>(control)) return menu->title();
  ADD_FAILURE() << "no caption on " << control->objectName().toStdString();
  return {};
}

QString HintOf(QObject* control) {
  // A menu's hint is kept on the action that represents it, so the lookup moves there before the
  // action branch.
  if (auto* menu = qobject_cast<QMenu*>(control)) control = menu->menuAction();
  // An action's tool tip falls back to its text; the status bar shows its status tip.
  if (auto* action = qobject_cast<QAction*>(control)) return action->statusTip();
  auto* widget = qobject_cast<QWidget*>(control);
  // For widgets both places have to hold the same hint; checking it here covers the hint rows of
  // the table below.
  EXPECT_EQ(widget->toolTip(), widget->statusTip()) << widget->objectName().toStdString();
  return widget->statusTip();
}

enum class Part { Caption, Hint };

// The id is the number without the language offset; the offset is passed beside it when the text
// is loaded. A control with both a caption and a hint has two rows.
struct Assignment {
  const char* control;
  int id;
  Part part;
};

// Every control of the main window that takes a catalogue text when the language changes.
const Assignment kAssignments[] = {
    {"BitBtn_DDS03", 3, Part::Caption},
    {"BitBtn_DDS03", 4, Part::Hint},
    {"BitBtn_Dup04", 7, Part::Caption},
    {"BitBtn_Dup04", 8, Part::Hint},
    {"Label_DDS01", 9, Part::Caption},
    {"Label_DDS03", 10, Part::Caption},
    {"Label_DDS04", 11, Part::Caption},
    {"Label_DDS06", 12, Part::Caption},
    {"BitBtn_DDS02", 13, Part::Caption},
    {"Label_DV02", 14, Part::Caption},
    {"Label_DV04", 15, Part::Caption},
    {"Label_DV05", 16, Part::Caption},
    {"Label_DV07", 17, Part::Caption},
    {"BitBtn_DV02", 18, Part::Caption},
    {"Label_Dup01", 19, Part::Caption},
    {"Label_Dup03", 20, Part::Caption},
    {"Label_Dup05", 21, Part::Caption},
    {"BitBtn_Dup05", 22, Part::Caption},
    {"BitBtn_DDS02", 23, Part::Hint},
    {"BitBtn_DV02", 23, Part::Hint},
    {"BitBtn_Dup05", 23, Part::Hint},
    {"BitBtn_DDS01", 24, Part::Caption},
    {"BitBtn_DDS01", 25, Part::Hint},
    {"RadioGroup_DDS01", 26, Part::Caption},
    {"RadioGroup_DDS01_Item0", 27, Part::Caption},
    {"RadioGroup_DDS01_Item1", 28, Part::Caption},
    {"RadioGroup_DDS01", 29, Part::Hint},
    {"Label_DDS08", 30, Part::Caption},
    {"Label_DV01", 30, Part::Caption},
    {"CheckBox_DDS01", 31, Part::Caption},
    {"CheckBox_DV01", 31, Part::Caption},
    {"CheckBox_DDS01", 32, Part::Hint},
    {"CheckBox_DV01", 32, Part::Hint},
    {"CheckBox_DV02", 33, Part::Caption},
    {"CheckBox_DV02", 34, Part::Hint},
    {"CheckBox_DV03", 35, Part::Caption},
    {"CheckBox_DV03", 36, Part::Hint},
    {"CheckBox_DV04", 37, Part::Caption},
    {"CheckBox_DV04", 38, Part::Hint},
    {"CheckBox_DV05", 1859, Part::Caption},
    {"CheckBox_DV05", 1860, Part::Hint},
    {"BitBtn_DV01", 39, Part::Caption},
    {"BitBtn_DV01", 40, Part::Hint},
    {"RadioGroup_DV01_Item0", 41, Part::Caption},
    {"RadioGroup_DV01_Item1", 42, Part::Caption},
    {"RadioGroup_DV01", 43, Part::Hint},
    {"BitBtn_Dup03", 44, Part::Caption},
    {"BitBtn_Dup03", 45, Part::Hint},
    {"BitBtn_Sonst01", 46, Part::Caption},
    {"BitBtn_Sonst01", 47, Part::Hint},
    {"Panel_Def1", 48, Part::Caption},
    {"Panel_Def2", 49, Part::Caption},
    {"SpeedButton_Def5", 50, Part::Hint},
    {"SpeedButton_Def4", 51, Part::Hint},
    {"SpeedButton_Def3", 52, Part::Hint},
    {"SpeedButton_Def2", 53, Part::Hint},
    {"SpeedButton_Def1", 54, Part::Hint},
    {"StringGrid_Def1", 55, Part::Hint},
    {"FileListBox_Def1", 56, Part::Hint},
    {"BitBtn_Dup01", 57, Part::Caption},
    {"BitBtn_Dup02", 59, Part::Caption},
    {"BitBtn_Dup06", 61, Part::Caption},
    {"BitBtn_Dup06", 62, Part::Hint},
    {"HMenu_Datei", 1100, Part::Caption},
    {"HMenu_Datei", 1101, Part::Hint},
    {"HMenu_RV", 1102, Part::Caption},
    {"HMenu_RV", 1103, Part::Hint},
    {"HMenu_OPT", 1104, Part::Caption},
    {"HMenu_OPT", 1105, Part::Hint},
    {"HMenu_Sprache", 1106, Part::Caption},
    {"HMenu_Sprache", 1107, Part::Hint},
    {"HMenu_ProgEnde", 1108, Part::Caption},
    {"HMenu_ProgEnde", 1109, Part::Hint},
    {"HMenu_Aktionen", 1110, Part::Caption},
    {"HMenu_Aktionen", 1111, Part::Hint},
    {"HMenu_DDS", 1112, Part::Caption},
    {"HMenu_DDS", 1113, Part::Hint},
    {"HMenu_DDL", 1114, Part::Caption},
    {"HMenu_DDL", 1115, Part::Hint},
    {"HMenu_DV", 1116, Part::Caption},
    {"HMenu_DV", 1117, Part::Hint},
    {"HMenu_Info", 1118, Part::Caption},
    {"HMenu_Info", 1119, Part::Hint},
    {"HMenu_Hilfe", 1120, Part::Caption},
    {"HMenu_Hilfe", 1121, Part::Hint},
    {"PMenu01_ADM", 1150, Part::Caption},
    {"PMenu01_ADM", 1151, Part::Hint},
    {"PMenu01_DDS", 1152, Part::Caption},
    {"PMenu01_DDS", 1153, Part::Hint},
    {"PMenu01_DV", 1154, Part::Caption},
    {"PMenu01_DV", 1155, Part::Hint},
    {"PMenu02_ADM", 1156, Part::Caption},
    {"PMenu02_ADM", 1157, Part::Hint},
    {"PMenu02_LL", 1158, Part::Caption},
    {"PMenu02_LL", 1159, Part::Hint},
    {"PMenu02_DILL", 1160, Part::Caption},
    {"PMenu02_DILL", 1161, Part::Hint},
    {"PMenu02_ZZV", 1162, Part::Caption},
    {"PMenu02_ZZV", 1163, Part::Hint},
};

// Starts the program over its own folder for each test and drives the language dialog through the
// menu, as a user would.
class Language : public testing::Test {
 protected:
  // A non-empty argument replaces the settings file before the window is created. An empty one
  // writes nothing, which serves both a start without settings and a restart on the file that an
  // earlier window left behind.
  void Start(const std::string& settings = "[Optionen]\nSprachwahl=0\n") {
    if (!settings.empty()) WriteBytes(program_ / "Morvalen.ini", settings);
    form_ = testsupport::StartMainWindow(program_);
    ui::CreateDialogs(*form_);
    dialog_ = Child<ui::TSpracheF>(*form_, "SpracheF");
  }

  // Item 0 is German, 1 English and 2 Dutch; the same number is the language index in the
  // program's state.
  QRadioButton* Item(int index) {
    return Child<QRadioButton>(*dialog_, QString("RadioGroup1_Item%1").arg(index).toUtf8());
  }
  QCheckBox* ShowAtStart() { return Child<QCheckBox>(*dialog_, "CheckBox1"); }

  // Opens the language dialog from the menu, lets `act` work on it, then answers it.
  QStringList OpenDialog(const std::function<void()>& act, const QString& answer) {
    DialogAnswerer answerer;
    answerer.onDialog = [&](QWidget* shown) {
      EXPECT_EQ(shown, dialog_);
      act();
    };
    answerer.Queue(answer);
    // Returns after the dialog has been closed, so the answerer's record is complete when it is
    // checked below.
    form_->MenuEntry("HMenu_Sprache")->trigger();
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(answerer.Unanswered(), 0);
    return answerer.Titles();
  }
  // Goes through the real dialog and its OK button, so the language is not only applied but also
  // stored in the settings file.
  void SwitchTo(int index) {
    OpenDialog([&] { Item(index)->setChecked(true); }, "BitBtn1");
  }

  QString TabText(int index) {
    return Child<QTabWidget>(*form_, "PageControl_Haupt1")->tabText(index);
  }

  TempDir program_;
  // Declared after the program folder and therefore destroyed before it.
  std::unique_ptr<app::TFormHaupt> form_;
  ui::TSpracheF* dialog_ = nullptr;
};

TEST_F(Language, EveryControlTakesTheTextOfEachLanguage) {
  Start();
  // The program starts in German, so German comes last: that way each round is a real change,
  // including the one back to the first language.
  for (int index : {1, 2, 0}) {
    SwitchTo(index);
    // Index 2, for example, gives the offset 20000.
    const std::int32_t offset = index * 10000;
    ASSERT_EQ(form_->State().LanguageOffset, offset);
    ASSERT_EQ(form_->State().LanguageIndex, index);
    for (const Assignment& a : kAssignments) {
      // Searched as plain QObject, because the table mixes widgets, menus and actions.
      QObject* control = form_->findChild<QObject*>(a.control);
      ASSERT_NE(control, nullptr) << a.control;
      const QString expected = QString::fromStdString(ui::LoadText(a.id, offset));
      if (a.part == Part::Caption) {
        // Captions are compared as drawn, because the position of the accelerator marks may differ
        // between control and catalogue. Hints have no such marks and must match exactly.
        EXPECT_EQ(Drawn(CaptionOf(control)), Drawn(expected)) << a.control << " " << offset;
      } else {
        EXPECT_EQ(HintOf(control), expected) << a.control << " " << offset;
      }
    }
    for (int tab = 0; tab < 5; ++tab)
      EXPECT_EQ(TabText(tab), QString::fromStdString(ui::LoadText(900 + tab, offset)));
    // Name, version and date are fixed; only the word between them comes from the catalogue.
    EXPECT_EQ(form_->windowTitle(), "Morvalen  V1.22      " +
                                        QString::fromStdString(ui::LoadText(1004, offset)) +
                                        "31.03.2002");
  }
}

TEST_F(Language, EnglishRelabelsTheFirstTabTheFileMenuAndTheCaptionAndIsStored) {
  // The comment line and LetzteAktion have no part in the language choice and have to survive the
  // rewrite.
  Start("; von Hand\n[Optionen]\nSprachwahl=1\nLetzteAktion=0\n");
  EXPECT_EQ(OpenDialog([&] { Item(1)->setChecked(true); }, "BitBtn1"),
            QStringList{"Sprache auswählen"});
  EXPECT_EQ(TabText(0), "Search Invalid Files");
  EXPECT_EQ(Child<QMenu>(*form_, "HMenu_Datei")->title(), "File");
  EXPECT_EQ(form_->windowTitle(), "Morvalen  V1.22      Release: 31.03.2002");
  // The offset of English, 1 times 10000, is added as a new key at the end of the section; the
  // existing lines remain as they were.
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"),
            "; von Hand\n[Optionen]\nSprachwahl=1\nLetzteAktion=0\nSprache=10000\n");
  EXPECT_EQ(OpenDialog(
                [&] {
                  // The second showing has to come up with English ticked and with its own texts
                  // translated as well.
                  EXPECT_TRUE(Item(1)->isChecked());
                  EXPECT_EQ(Child<QPushButton>(*dialog_, "BitBtn2")->text(), "&Abort");
                  EXPECT_EQ(ShowAtStart()->text(), "Show At Each Start Of Program");
                },
                "BitBtn2"),
            QStringList{"Select Language"});
}

// Everything is set to something other than its starting value first, so that a reset by the
// switch would show. The two radio groups are the exception: they go back to their first item.
TEST_F(Language, ASwitchChangesNoChoiceButTheTwoRadioGroups) {
  Start();
  TempDir pictures;
  WriteBytes(pictures / "a.jpg", "x");
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures.Path()));
  form_->FileListBox1()->selectAll();
  Child<QRadioButton>(*form_, "RadioGroup_DDS01_Item1")->setChecked(true);
  Child<QRadioButton>(*form_, "RadioGroup_DV01_Item1")->setChecked(true);
  Child<QCheckBox>(*form_, "CheckBox_DDS01")->setChecked(true);
  Child<QCheckBox>(*form_, "CheckBox_DV03")->setChecked(true);
  // This label shows a value and not a catalogue text, so the switch has to leave it alone.
  Child<QLabel>(*form_, "Label_DDS02")->setText("7");
  Child<QLineEdit>(*form_, "Edit_DV01")->setText("/ziel/");
  Child<QTabWidget>(*form_, "PageControl_Haupt1")->setCurrentIndex(1);

  SwitchTo(2);
  EXPECT_TRUE(Child<QRadioButton>(*form_, "RadioGroup_DDS01_Item0")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(*form_, "RadioGroup_DV01_Item0")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(*form_, "CheckBox_DDS01")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(*form_, "CheckBox_DV03")->isChecked());
  EXPECT_EQ(Child<QLabel>(*form_, "Label_DDS02")->text(), "7");
  EXPECT_EQ(Child<QLineEdit>(*form_, "Edit_DV01")->text(), "/ziel/");
  EXPECT_EQ(form_->DirectoryListBox1()->Directory(), pictures.Path());
  // The selection has to survive too, so the file list may not be filled afresh without restoring
  // it.
  EXPECT_EQ(form_->FileListBox1()->SelectedNames(), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(Child<QTabWidget>(*form_, "PageControl_Haupt1")->currentIndex(), 1);
}

TEST_F(Language, TheResultButtonsTakeTheirFolderViewTextsWhileAResultPageIsShown) {
  Start();
  // As the result pages leave the two buttons while they are shown.
  form_->State().DefectResultShown = true;
  form_->State().DupResultShown = true;
  for (const char* button : {"BitBtn_DDS03", "BitBtn_Dup04"}) {
    Child<QPushButton>(*form_, button)->setText(form_->LoadText(1));
    app::TFormHaupt::SetHint(Child<QPushButton>(*form_, button), form_->LoadText(2));
  }
  SwitchTo(1);
  // The buttons get the captions they carry in the folder view, although the flags still say that
  // a result page is shown.
  EXPECT_EQ(Child<QPushButton>(*form_, "BitBtn_DDS03")->text(), "View Result");
  EXPECT_EQ(Child<QPushButton>(*form_, "BitBtn_DDS03")->statusTip(),
            "Press this key to view the found files.");
  EXPECT_EQ(Child<QPushButton>(*form_, "BitBtn_Dup04")->text(), "View Result");
  EXPECT_EQ(Child<QPushButton>(*form_, "BitBtn_Dup04")->statusTip(), "Show the found duplicates");
  EXPECT_TRUE(form_->State().DefectResultShown);
  EXPECT_TRUE(form_->State().DupResultShown);
}

// Checks texts that are loaded after the switch: a message box, the options dialog and the folder
// chooser. Each block ends its answerer before the next one begins.
TEST_F(Language, LaterMessagesAndDialogsSpeakTheNewLanguage) {
  Start();
  SwitchTo(2);
  {
    DialogAnswerer answerer({"OK"});
    Child<QPushButton>(*form_, "BitBtn_DDS01")->click();  // nothing selected
    EXPECT_EQ(answerer.Titles(), QStringList{"Informatie"});
    EXPECT_EQ(answerer.Texts(), QStringList{"Er zijn nog geen bestanden gekozen!"});
  }
  {
    DialogAnswerer answerer;
    answerer.onDialog = [](QWidget* dialog) {
      EXPECT_EQ(Child<QPushButton>(*dialog, "OptBitBtn2")->text(), "&Beëindigen");
      EXPECT_EQ(Child<QLabel>(*dialog, "OptLabel1")->text(), "Startmap");
    };
    answerer.Queue("OptBitBtn2");
    form_->MenuEntry("HMenu_OPT")->trigger();
    EXPECT_EQ(answerer.Titles(), QStringList{"Opties instellen"});
  }
  {
    DialogAnswerer answerer({"BitBtn2"});
    Child<QToolButton>(*form_, "Image_DV01")->click();
    EXPECT_EQ(answerer.Titles(), QStringList{"Doelmap kiezen"});
  }
}

TEST_F(Language, AFileErrorComesInTheLanguageChosenLast) {
  Start();
  TempDir pictures;
  // A read-only original with an application segment to cut stops the reduction at its open.
  const std::string picture = pictures / "fest.jpg";
  // The segment gives the run something to remove; without it there would be no need to open the
  // file for writing.
  WriteBytes(picture, reducetest::kStartOfImage + reducetest::Segment(0xE1, 40) +
                          reducetest::Filler(200) + reducetest::kEndOfImage);
  // Set after the file has been written, since the test itself could not write it any more.
  testsupport::MakeReadOnly(picture);
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures.Path()));
  Child<QCheckBox>(*form_, "CheckBox_DV02")->setChecked(true);
  const QString path = QString::fromStdString(picture);
  const struct {
    int language;
    QString title;
    QString text;
  } cases[] = {
      {1, "Error", "File " + path + " cannot be opened"},
      {2, "Fout", "Bestand " + path + " kan niet worden geopend"},
      {0, "Fehler", "Datei " + path + " kann nicht geöffnet werden"},
  };
  // German comes last here as well, so none of the three switches leaves the language as it was.
  for (const auto& c : cases) {
    SwitchTo(c.language);
    // Selected anew in each round, so that the run does not depend on what the previous one left
    // selected.
    form_->FileListBox1()->selectAll();
    DialogAnswerer answerer({"OK", "OK"});  // the warning before the run, then the error
    Child<QPushButton>(*form_, "BitBtn_DV01")->click();
    // Stops the test before the second entry is read if one of the two boxes did not appear.
    ASSERT_EQ(answerer.Titles().size(), 2) << c.language;
    EXPECT_EQ(answerer.Titles()[1], c.title);
    EXPECT_EQ(answerer.Texts()[1], c.text);
  }
}

// The catalogue has nothing for the fourth line in English. The warning must keep the gap and not
// close up to four lines.
TEST_F(Language, TheEnglishPreReductionWarningHasAnEmptyFourthLine) {
  Start();
  SwitchTo(1);
  TempDir pictures;
  WriteBytes(pictures / "a.jpg", "\xFF\xD8\xFF\xD9");
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures.Path()));
  form_->FileListBox1()->selectAll();
  Child<QCheckBox>(*form_, "CheckBox_DV04")->setChecked(true);
  // Aborting the warning ends the matter before the picture is touched.
  DialogAnswerer answerer({"Abort"});
  Child<QPushButton>(*form_, "BitBtn_DV01")->click();
  ASSERT_EQ(answerer.Texts().size(), 1);
  EXPECT_EQ(answerer.Titles(), QStringList{"Warning"});
  // Splitting keeps empty parts, so the missing line appears as an empty string between the third
  // and the last.
  EXPECT_EQ(answerer.Texts()[0].split('\n'),
            QStringList({"If you are not sure whether your graficprogram is able to display",
                         "the reduced files, please choose the function 'reduce copies'",
                         "first or test it with backup files.", "",
                         "Press abort to make the necessary adjustments."}));
}

TEST_F(Language, AbortAndTheCloseBoxChangeNothing) {
  // The stored offset 20000 belongs to index 2, so the program comes up in Dutch with the question
  // at the start switched on.
  Start("[Optionen]\nSprache=20000\nSprachwahl=1\n");
  const std::string settings = ReadBytes(program_ / "Morvalen.ini");
  for (const char* answer : {"BitBtn2", "<close>"}) {
    OpenDialog(
        [&] {
          // Both settings are moved away from their stored values, so that anything taken over in
          // spite of the abort would be noticed.
          Item(0)->setChecked(true);
          ShowAtStart()->setChecked(false);
        },
        answer);
    EXPECT_EQ(form_->State().LanguageOffset, 20000) << answer;
    EXPECT_EQ(form_->State().LanguageIndex, 2) << answer;
    EXPECT_TRUE(form_->State().ShowLanguageAtStart) << answer;
    EXPECT_EQ(TabText(0), "Defecte bestanden zoeken") << answer;
    EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"), settings) << answer;
  }
  // The next showing takes the stored state again.
  OpenDialog(
      [&] {
        // The choices of the aborted rounds are gone: the dialog is filled from the stored state
        // at each opening.
        EXPECT_TRUE(Item(2)->isChecked());
        EXPECT_TRUE(ShowAtStart()->isChecked());
      },
      "BitBtn2");
}

TEST_F(Language, ASettingsFileThatCannotBeWrittenIsReportedAndTheLanguageStaysApplied) {
  Start();
  // Locked only after the start, so the window comes up normally and the failure is left to the OK
  // button.
  testsupport::MakeReadOnly(program_ / "Morvalen.ini");
  // The error box opens inside the OK click, which the first answerer is still making.
  std::unique_ptr<DialogAnswerer> errorAnswerer;
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget*) {
    Item(1)->setChecked(true);
    ShowAtStart()->setChecked(true);
    errorAnswerer = std::make_unique<DialogAnswerer>(QStringList{"OK"});
  };
  answerer.Queue("BitBtn1");
  form_->MenuEntry("HMenu_Sprache")->trigger();
  EXPECT_EQ(answerer.Titles(), QStringList{"Sprache auswählen"});
  ASSERT_NE(errorAnswerer, nullptr);
  // The title is already English: the language is applied before the attempt to write the
  // settings, and it stays in force although the file is unchanged.
  EXPECT_EQ(errorAnswerer->Titles(), QStringList{"Error"});
  EXPECT_EQ(errorAnswerer->Unanswered(), 0);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(TabText(0), "Search Invalid Files");
  EXPECT_TRUE(form_->State().ShowLanguageAtStart);
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"), "[Optionen]\nSprachwahl=0\n");
}

// The offset 5 fits none of the three languages, so no item can be derived from it. The dialog
// then starts on item 0 and later leaves the items as they were last set, even after an abort.
// With a fitting offset it would return to the stored language.
TEST_F(Language, AHandEditedOffsetKeepsTheItemChosenLast) {
  Start("[Optionen]\nSprache=5\nSprachwahl=0\n");
  OpenDialog(
      [&] {
        EXPECT_TRUE(Item(0)->isChecked());  // first use
        Item(2)->setChecked(true);
      },
      "BitBtn2");
  EXPECT_EQ(form_->State().LanguageOffset, 5);
  OpenDialog([&] { EXPECT_TRUE(Item(2)->isChecked()); }, "BitBtn2");
}

TEST_F(Language, TheDialogStaysOnTopWithFourDifferentFlags) {
  Start();
  EXPECT_TRUE(dialog_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Child<QGroupBox>(*dialog_, "RadioGroup1")->title(), "Sprache / Language");
  QList<QImage> flags;
  for (const char* name : {"Image1", "Image2", "Image3", "Image4"}) {
    const QPixmap picture = Child<QLabel>(*dialog_, name)->pixmap();
    // A picture that was not loaded would have size zero and is caught here, before the
    // comparison.
    ASSERT_EQ(picture.size(), QSize(32, 32)) << name;
    flags.append(picture.toImage());
  }
  // Compares each pair once; four flags make six comparisons.
  for (int a = 0; a < flags.size(); ++a)
    for (int b = a + 1; b < flags.size(); ++b) EXPECT_NE(flags[a], flags[b]) << a << b;
  EXPECT_EQ(Item(0)->text(), "deutsch");
  EXPECT_EQ(Item(1)->text(), "english");
  EXPECT_EQ(Item(2)->text(), "dutch");
}

// Settings text for the start and whether the dialog has to appear with it.
struct AtStartCase {
  const char* name;
  const char* settings;
  bool offered;
};

class LanguageAtStart : public Language, public testing::WithParamInterface<AtStartCase> {};

TEST_P(LanguageAtStart, IsOfferedWhenSprachwahlAsks) {
  Start(GetParam().settings);
  DialogAnswerer answerer;
  answerer.onDialog = [&](QWidget* shown) {
    EXPECT_EQ(shown, dialog_);
    Item(1)->setChecked(true);
    // Flips the box instead of setting it, so the confirmed value differs from the stored one in
    // whichever state the dialog opens.
    ShowAtStart()->setChecked(!ShowAtStart()->isChecked());
  };
  // With nothing queued, a dialog that appears against expectation is counted as unexpected.
  if (GetParam().offered) answerer.Queue("BitBtn1");
  ui::OfferLanguageAtStart(*form_);
  EXPECT_EQ(answerer.Unexpected(), 0);
  EXPECT_EQ(answerer.Titles().size(), GetParam().offered ? 1 : 0);
  // English is chosen in the callback, so index 1 shows that the dialog was really used; without
  // it the program stays at German.
  EXPECT_EQ(form_->State().LanguageIndex, GetParam().offered ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageAtStart,
    testing::Values(AtStartCase{"NoSettings", "", true},
                    AtStartCase{"Sprachwahl1", "[Optionen]\nSprachwahl=1\n", true},
                    AtStartCase{"Sprachwahl0", "[Optionen]\nSprachwahl=0\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The two halves are joined by the settings file: the first window writes it, the second one reads
// it.
TEST_F(Language, TickingTheBoxAndConfirmingOffersTheDialogAtTheNextStart) {
  Start();
  OpenDialog([&] { ShowAtStart()->setChecked(true); }, "BitBtn1");
  // Sprachwahl is changed on its own line, while Sprache is new and follows at the end, with 0 for
  // German.
  EXPECT_EQ(ReadBytes(program_ / "Morvalen.ini"), "[Optionen]\nSprachwahl=1\nSprache=0\n");
  form_.reset();
  // The empty argument keeps the file just written; the default one would overwrite it with
  // Sprachwahl=0.
  Start("");
  DialogAnswerer answerer({"BitBtn2"});
  ui::OfferLanguageAtStart(*form_);
  EXPECT_EQ(answerer.Titles(), QStringList{"Sprache auswählen"});
}

TEST_F(Language, HelpOpensAtTheSectionOfTheChosenLanguage) {
  Start();
  // Long stretches of text between the headings keep the sections apart, so that the top line
  // tells which one was opened.
  std::string filler;
  for (int i = 0; i < 120; ++i) filler += "<p>" + std::to_string(i) + "</p>\n";
  WriteBytes(program_ / "Morvalen.hlp", "<html><body><h1><a name=\"Inhalt\"></a>Inhalt</h1>" +
                                            filler + "<h1><a name=\"de\"></a>Deutsch</h1>" +
                                            filler + "<h1><a name=\"en\"></a>English</h1>" +
                                            filler + "<h1><a name=\"nl\"></a>Nederlands</h1>" +
                                            filler + "</body></html>");
  for (int index : {1, 2, 0}) {
    SwitchTo(index);
    form_->MenuEntry("HMenu_Hilfe")->trigger();
    auto* browser = form_->findChild<QTextBrowser*>("HelpBrowser");
    ASSERT_NE(browser, nullptr);
    // The jump to the section is finished only after the pending events have run; reading the
    // position earlier could give the old place.
    QApplication::processEvents();
    // The language index picks the heading, so Dutch, index 2, has to open at "Nederlands" and not
    // at the general "Inhalt" at the beginning.
    EXPECT_EQ(browser->cursorForPosition(QPoint(10, 10)).block().text(),
              (QStringList{"Deutsch", "English", "Nederlands"}[index]));
  }
}

}  // namespace
