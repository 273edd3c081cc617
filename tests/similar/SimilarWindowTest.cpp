// The tab "Ähnliche Bilder" and its result page, driven through their controls: a search over a
// few pictures made in code, the marking and the deletion into a temporary trash, the preview
// beside the kept picture, Abort, the settings the tab keeps and the texts of every language.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/Haupt.h"
#include "duplicates/DuplicateResultPage.h"
#include "similar/ScenePictures.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/TrashHome.h"
#include "support/Window.h"
#include "ui/Catalogue.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Encoded;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::Scene;
using testsupport::TempDir;
using testsupport::TrashHome;
using testsupport::WriteBytes;

// Bound during static initialisation, so Get() has already run when the first test starts its
// window.
const TrashHome& kTrash = TrashHome::Get();

// The first number is the tab's index in PageControl_Haupt1, the second the page of
// Notebook_Haupt01 that holds the result. Page 0 is what that stack shows once the result is
// hidden.
constexpr int kSimilarTab = 5;
constexpr int kResultPage = 4;

// Gives each test its own program folder, picture folder and shown window. The tests reach the
// controls by object name, so renaming a control in the window breaks them here.
class SimilarWindow : public testing::Test {
 protected:
  void SetUp() override { Start(); }
  // Apart from SetUp so that a test can start a second window over the same program_ folder. Such
  // a test resets form_ first, since a plain assignment would build the new window while the old
  // one still lives.
  void Start() {
    form_ = testsupport::StartMainWindow(program_);
    // Shown, so that the list in view asks for its small pictures.
    form_->show();
  }

  template <typename T>
  T* Control(const char* name) {
    // The control belongs to the window, so the pointer is dead after form_.reset().
    return testsupport::Child<T>(*form_, name);
  }
  // click() runs the connected slots before it returns and does nothing on a disabled button.
  void Click(const char* name) { Control<QPushButton>(name)->click(); }
  QListWidget* List() { return Control<QListWidget>("ListBox_Sim01"); }
  QString Text(const char* name) { return Control<QLabel>(name)->text(); }

  // An original, its copy at half the size and an unrelated picture.
  void WritePictures() {
    // The encoded bytes are kept because the tests compare the sizes shown and the file found in
    // the trash with them.
    const auto original = Scene(3);
    originalBytes_ = Encoded(original, 95);
    copyBytes_ = Encoded(testsupport::Halved(original), 80);
    WriteBytes(pictures_ / "original.jpg", originalBytes_);
    WriteBytes(pictures_ / "sub/copy.jpg", copyBytes_);
    WriteBytes(pictures_ / "other.jpg", Encoded(Scene(11), 95));
  }
  // Searches the picture folder with its subfolders and shows the result page.
  void SearchAndShow() {
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
    // Without the subfolders the copy in "sub" would not be found.
    Control<QCheckBox>("CheckBox_Sim01")->setChecked(true);
    Control<QTabWidget>("PageControl_Haupt1")->setCurrentIndex(kSimilarTab);
    // This click returns when the search has ended, so the next one already has a result to show.
    // BitBtn_Sim03 is a toggle: a second click hides the page again.
    Click("BitBtn_Sim01");
    Click("BitBtn_Sim03");
  }
  std::vector<std::string> Lines() {
    // One entry per row, with an empty string for the row that closes a group: a pair gives
    // {original, copy, ""}.
    std::vector<std::string> lines;
    for (int row = 0; row < List()->count(); ++row)
      lines.push_back(duplicates::ResultLine(List()->item(row)));
    return lines;
  }
  std::set<int> SelectedRows() {
    std::set<int> rows;
    for (int row = 0; row < List()->count(); ++row)
      if (List()->item(row)->isSelected()) rows.insert(row);
    return rows;
  }
  void DeleteSelected() {
    // Must stand before the click, because the question comes up and is answered within it. The
    // two counts then check that the one expected question came and no other.
    testsupport::DialogAnswerer answerer({"Yes"});
    Click("BitBtn_Sim05");
    EXPECT_EQ(answerer.Unanswered(), 0);
    EXPECT_EQ(answerer.Unexpected(), 0);
  }
  int UpperPage() { return Control<QStackedWidget>("Notebook_Haupt01")->currentIndex(); }
  // Whether the line shows a small picture, not the blank it waits with.
  static bool ShowsPicture(const QListWidgetItem* line) {
    // A line that waits has an icon too, so a null check is not enough. The pixel in the middle
    // tells them apart: the blank is transparent there, a decoded picture is not.
    const QImage shown = line->icon().pixmap(QSize(32, 32)).toImage();
    return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2).alpha() > 0;
  }

  // Lives through a restart of the window, which is how the settings file reaches the next one.
  TempDir program_;
  TempDir pictures_;
  std::string originalBytes_;
  std::string copyBytes_;
  // Declared last and so destroyed first: the window is gone before the folders it works in are
  // removed.
  std::unique_ptr<app::TFormHaupt> form_;
};

TEST_F(SimilarWindow, FindsTheCopyShowsItAndMovesItIntoTheTrash) {
  WritePictures();
  SearchAndShow();
  // The three numbers are the pictures found, those processed so far and the similar ones beside
  // the kept: 3, 3 and 1 here.
  EXPECT_EQ(Text("Label_Sim02"), "3");
  EXPECT_EQ(Text("Label_Sim04"), "3");
  EXPECT_EQ(Text("Label_Sim06"), "1");
  EXPECT_EQ(UpperPage(), kResultPage);
  // No new search can start while the result page is up; the button comes back when the page is
  // hidden.
  EXPECT_FALSE(Control<QPushButton>("BitBtn_Sim01")->isEnabled());
  const std::string original = pictures_ / "original.jpg";
  const std::string copy = pictures_ / "sub/copy.jpg";
  // An ASSERT, because the checks below fetch rows 0 and 1 without testing for null. The picture
  // to keep leads its group, and other.jpg, being like no other, has no line.
  ASSERT_EQ(Lines(), (std::vector<std::string>{original, copy, ""}));
  EXPECT_TRUE(List()->item(0)->text().contains(
      "(256 × 192 Bildpunkte, " + QString::number(originalBytes_.size()) + " Bytes, behalten)"))
      << List()->item(0)->text().toStdString();
  // Bold type marks the kept picture of a group.
  EXPECT_TRUE(List()->item(0)->font().bold());
  EXPECT_TRUE(List()->item(1)->text().contains("128 × 96 Bildpunkte"))
      << List()->item(1)->text().toStdString();
  EXPECT_FALSE(List()->item(1)->font().bold());
  // The sum leaves out the kept picture, so with one copy it is exactly the size of that copy.
  EXPECT_EQ(Text("Label_Sim07"), "1 ähnliche Bilder in 1 Gruppen belegen " +
                                     QString::number(copyBytes_.size()) +
                                     " Bytes neben den behaltenen");
  // The small pictures arrive later through the event loop, which qWaitFor keeps running until
  // both are there or 20 seconds have passed.
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return ShowsPicture(List()->item(0)) && ShowsPicture(List()->item(1)); }, 20000));

  // The page goes with its tab and comes back with it.
  auto* tabs = Control<QTabWidget>("PageControl_Haupt1");
  tabs->setCurrentIndex(2);
  EXPECT_EQ(UpperPage(), 0);
  tabs->setCurrentIndex(kSimilarTab);
  EXPECT_EQ(UpperPage(), kResultPage);

  // Marks every picture but the first of its group: of the rows original, copy and empty line,
  // only row 1.
  Click("BitBtn_Sim04");
  EXPECT_EQ(SelectedRows(), (std::set<int>{1}));
  DeleteSelected();
  // The list is not searched anew after a deletion. The original stays with the closing line,
  // although its group now has a single picture.
  EXPECT_EQ(Lines(), (std::vector<std::string>{original, ""}));
  EXPECT_TRUE(kTrash.Holds(copy, copyBytes_));
  EXPECT_FALSE(Exists(copy));
  EXPECT_EQ(ReadBytes(original), originalBytes_);
  EXPECT_TRUE(Exists(pictures_ / "other.jpg"));
  EXPECT_FALSE(kTrash.Holds(original));

  Click("BitBtn_Sim03");
  EXPECT_EQ(UpperPage(), 0);
  EXPECT_TRUE(Control<QPushButton>("BitBtn_Sim01")->isEnabled());
  EXPECT_EQ(Control<QPushButton>("BitBtn_Sim03")->text(), "Ergebnis anzeigen");
}

TEST_F(SimilarWindow, KeepsOnePictureOfEachGroupAndEveryPictureChangedSinceTheSearch) {
  // Which file is rewritten between the search and the deletion.
  enum class Changed { None, Copy, Original };
  struct Case {
    const char* name;
    std::set<int> selected;
    Changed changed;
    bool copyGoes;
    bool originalGoes;
  };
  // A marked picture goes only if another of its group is sure to stay. A change to either file
  // voids the comparison, so nothing goes; with both rows marked the first is spared; the first
  // marked alone may go, since the copy remains.
  const Case cases[] = {
      {"the copy changed", {1}, Changed::Copy, false, false},
      {"the kept picture changed", {1}, Changed::Original, false, false},
      {"the whole group marked", {0, 1}, Changed::None, true, false},
      {"the first marked alone", {0}, Changed::None, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case gives new paths, so what an earlier case put into the trash
    // cannot satisfy the checks of a later one. The window is shared, and each search has to
    // replace the previous list.
    TempDir pictures;
    const auto scene = Scene(5);
    const std::string original = pictures / "original.jpg";
    const std::string copy = pictures / "copy.jpg";
    WriteBytes(original, Encoded(scene, 95));
    WriteBytes(copy, Encoded(testsupport::Halved(scene), 80));
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures.Path()));
    Control<QCheckBox>("CheckBox_Sim01")->setChecked(true);
    Click("BitBtn_Sim01");
    // The search fills the list by itself; the result page need not be shown for this.
    ASSERT_EQ(Lines(), (std::vector<std::string>{original, copy, ""}));
    // The same picture saved again: another file than the one the search measured.
    if (c.changed == Changed::Copy) WriteBytes(copy, Encoded(testsupport::Halved(scene), 70));
    // Another quality gives other bytes for the same scene, so the file differs although the
    // picture still looks alike.
    if (c.changed == Changed::Original) WriteBytes(original, Encoded(scene, 90));
    // Drops any marking left over, so that exactly the rows of the case are selected.
    List()->clearSelection();
    for (int row : c.selected) List()->item(row)->setSelected(true);
    DeleteSelected();
    EXPECT_EQ(Exists(copy), !c.copyGoes);
    EXPECT_EQ(Exists(original), !c.originalGoes);
    EXPECT_EQ(kTrash.Holds(copy), c.copyGoes);
    EXPECT_EQ(kTrash.Holds(original), c.originalGoes);
    // Only the lines of the pictures that went are gone; the others stay as they were marked.
    std::vector<std::string> left;
    // The expected lines follow from the files still on disk: {original, ""} when the copy went,
    // {copy, ""} when the original went, and all three when nothing did.
    for (const std::string& path : {original, copy})
      if (Exists(path)) left.push_back(path);
    left.emplace_back();
    EXPECT_EQ(Lines(), left);
  }
}

TEST_F(SimilarWindow, DecodesTheSmallPicturesOfTheLinesInViewOnly) {
  // 25 seeds give 25 pairs. Each takes three rows with its closing line, hence 75 rows, and row 73
  // is the last picture, just above the final empty line.
  for (unsigned seed = 40; seed < 65; ++seed) {
    const auto scene = Scene(seed, 128, 96);
    const std::string name = "p" + std::to_string(seed);
    WriteBytes(pictures_ / (name + ".jpg"), Encoded(scene, 95));
    WriteBytes(pictures_ / (name + "-half.jpg"), Encoded(testsupport::Halved(scene), 80));
  }
  SearchAndShow();
  ASSERT_EQ(List()->count(), 75);
  EXPECT_TRUE(QTest::qWaitFor([this] { return ShowsPicture(List()->item(0)); }, 20000));
  QListWidgetItem* last = List()->item(73);
  // Asked only after row 0 has its picture, when the decoding is known to work; a blank here
  // therefore means that the line was not asked for.
  EXPECT_FALSE(ShowsPicture(last));
  List()->scrollToItem(last);
  EXPECT_TRUE(QTest::qWaitFor([last] { return ShowsPicture(last); }, 20000));
}

TEST_F(SimilarWindow, ThePreviewShowsTheLineBesideThePictureItsGroupKeeps) {
  WritePictures();
  SearchAndShow();
  // Row 1 is the copy. The preview follows the current row, not the selection.
  List()->setCurrentRow(1);
  Control<QAction>("PMenu04_VS")->trigger();
  auto* preview = Control<QWidget>("PreviewWindow_Sim");
  ASSERT_TRUE(preview->isVisible());
  const auto label = [preview](const char* name) {
    return testsupport::Child<QLabel>(*preview, name);
  };
  EXPECT_TRUE(label("Image_PreviewKept")->isVisible());
  EXPECT_EQ(label("Label_PreviewKeptName")->text(), "Behalten: original.jpg");
  EXPECT_EQ(label("Label_PreviewName")->text(), "copy.jpg");
  // The facts are filled in after the window is already visible, for each side on its own, so both
  // labels have to be awaited.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !label("Label_PreviewFacts")->text().isEmpty() &&
               !label("Label_PreviewKeptFacts")->text().isEmpty();
      },
      20000));
  EXPECT_TRUE(label("Label_PreviewKeptFacts")->text().startsWith("256 × 192 Bildpunkte"));
  EXPECT_TRUE(label("Label_PreviewFacts")->text().startsWith("128 × 96 Bildpunkte"));
  EXPECT_FALSE(label("Image_PreviewKept")->pixmap().isNull());

  // The kept picture itself, and the empty line after the group, stand alone.
  for (int row : {0, 2}) {
    List()->setCurrentRow(row);
    EXPECT_FALSE(label("Image_PreviewKept")->isVisible()) << row;
  }
  // The loop ended on row 2, the empty line, which has no picture to name.
  EXPECT_EQ(label("Label_PreviewName")->text(), "");
}

TEST_F(SimilarWindow, AbortEndsTheRunWhileTheWindowAnswers) {
  // Many pictures, so that the run is still hashing when the window gets its first events.
  const std::string picture = Encoded(Scene(2, 64, 48), 90);
  for (int i = 0; i < 1500; ++i)
    WriteBytes(pictures_ / ("p" + std::to_string(i) + ".jpg"), picture);
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
  Control<QCheckBox>("CheckBox_Sim01")->setChecked(true);
  bool answered = false;
  std::vector<std::string> enabledDuringRun;
  // Set before the click, since the click does not return until the run is over. The timer can
  // fire only when the run itself handles events; if it never does, `answered` stays false.
  QTimer::singleShot(0, form_.get(), [&] {
    answered = true;
    for (const char* name : {"BitBtn_Sim01", "BitBtn_Sim03", "CheckBox_Sim01", "RadioGroup_Sim01",
                             "PageControl_Haupt1", "BitBtn_Sim02"})
      if (Control<QWidget>(name)->isEnabled()) enabledDuringRun.push_back(name);
    Click("BitBtn_Sim02");
  });
  Click("BitBtn_Sim01");
  EXPECT_TRUE(answered);
  // Compared as a whole list: Abort must be enabled during the run, and none of the other five may
  // be.
  EXPECT_EQ(enabledDuringRun, std::vector<std::string>{"BitBtn_Sim02"});
  EXPECT_TRUE(form_->State().CancelRequested);
  // The files were all counted before the abort, but fewer than 1500 were processed.
  EXPECT_EQ(Text("Label_Sim02"), "1500");
  EXPECT_LT(Text("Label_Sim04").toInt(), 1500);
  EXPECT_EQ(Text("Label_Sim06"), "0");
  // An aborted run leaves no partial groups in the list.
  EXPECT_EQ(List()->count(), 0);
  for (const char* name : {"BitBtn_Sim01", "BitBtn_Sim03", "CheckBox_Sim01", "RadioGroup_Sim01"})
    EXPECT_TRUE(Control<QWidget>(name)->isEnabled()) << name;
}

TEST_F(SimilarWindow, KeepsTheLevelAndTheRecursiveChoiceInTheSettings) {
  // What a window shows with no settings saved yet: the middle level, without subfolders.
  EXPECT_TRUE(Control<QRadioButton>("RadioGroup_Sim01_Item1")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("CheckBox_Sim01")->isChecked());
  Control<QRadioButton>("RadioGroup_Sim01_Item2")->setChecked(true);
  Control<QCheckBox>("CheckBox_Sim01")->setChecked(true);
  // The file is read after the window is destroyed, so that whatever it saves on closing is in it.
  form_.reset();
  const std::string settings = ReadBytes(program_ / "Morvalen.ini");
  // The number stored is the index in the button's name: Item2 is saved as 2.
  EXPECT_NE(settings.find("AehnlichStufe=2"), std::string::npos) << settings;
  EXPECT_NE(settings.find("AehnlichRekursiv=1"), std::string::npos) << settings;
  Start();
  EXPECT_TRUE(Control<QRadioButton>("RadioGroup_Sim01_Item2")->isChecked());
  EXPECT_TRUE(Control<QCheckBox>("CheckBox_Sim01")->isChecked());
  // Level 0 needs a round of its own: if a stored 0 were taken for a missing value, the default
  // Item1 would come back.
  Control<QRadioButton>("RadioGroup_Sim01_Item0")->setChecked(true);
  form_.reset();
  Start();
  EXPECT_TRUE(Control<QRadioButton>("RadioGroup_Sim01_Item0")->isChecked());
}

TEST_F(SimilarWindow, TakesTheTextsOfEachLanguageOnTheTabAndThePage) {
  WritePictures();
  // The result lines and the summary are checked too, so there must be a result before the
  // language changes.
  SearchAndShow();
  struct Caption {
    const char* control;
    int id;
  };
  const Caption captions[] = {{"BitBtn_Sim01", 1811},
                              {"BitBtn_Sim02", 22},
                              {"BitBtn_Sim03", 1},
                              {"CheckBox_Sim01", 31},
                              {"RadioGroup_Sim01_Item0", 1802},
                              {"RadioGroup_Sim01_Item1", 1803},
                              {"RadioGroup_Sim01_Item2", 1804},
                              {"Label_Sim01", 19},
                              {"Label_Sim03", 1808},
                              {"Label_Sim05", 1809},
                              {"BitBtn_Sim04", 1816},
                              {"BitBtn_Sim05", 59},
                              {"BitBtn_Sim06", 61}};
  // Each round starts from the texts of the round before, so a control that ApplyLanguage passes
  // over shows up with a stale text.
  for (const std::int32_t offset : {10000, 20000, 0}) {
    SCOPED_TRACE(offset);
    form_->State().LanguageOffset = offset;
    form_->ApplyLanguage();
    const auto text = [offset](int id) { return QString::fromStdString(ui::LoadText(id, offset)); };
    EXPECT_EQ(Control<QTabWidget>("PageControl_Haupt1")->tabText(kSimilarTab), text(1810));
    for (const Caption& c : captions) {
      // Looked up as a plain QObject and read through its "text" property, which buttons, check
      // boxes and labels share. A group box has a title instead and is checked apart.
      QObject* control = form_->findChild<QObject*>(c.control);
      ASSERT_NE(control, nullptr) << c.control;
      EXPECT_EQ(control->property("text").toString(), text(c.id)) << c.control;
    }
    EXPECT_EQ(Control<QGroupBox>("RadioGroup_Sim01")->title(), text(1813));
    EXPECT_EQ(Control<QAction>("PMenu04_VS")->text(), text(1772));
    EXPECT_EQ(Control<QPushButton>("BitBtn_Sim03")->toolTip(), text(2));
    // A change of language must also rewrite the lines already in the list. The first line is the
    // kept picture, whose text ends with the word for that and a bracket, as in "behalten)".
    EXPECT_TRUE(List()->item(0)->text().endsWith(text(1818) + ")"))
        << List()->item(0)->text().toStdString();
    // The first word of the text stands where the count goes, so the second word is compared,
    // behind the count of 1.
    EXPECT_TRUE(Text("Label_Sim07").startsWith("1 " + text(1820).section(' ', 1, 1)))
        << Text("Label_Sim07").toStdString();
  }
}

}  // namespace
