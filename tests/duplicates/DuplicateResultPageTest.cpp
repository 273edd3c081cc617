/*
 * Drives the page that lists duplicate files through the real main window: a test writes files to
 * a temporary folder, starts the search by button clicks, then works on the filled list. Results
 * are read back from the list's lines and selection, the dialogs' texts, the files on disk, the
 * trash and the form's state. Row numbers mostly refer to the list as the search left it, which
 * the fixture keeps in a copy, because deleting shifts the rows of the live list.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <cstdio>
#include <set>

#include "app/Haupt.h"
#include "duplicates/DuplicateResultPage.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/TrashHome.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::TrashHome;
using testsupport::WriteBytes;

// Bound at namespace scope, so the trash is obtained before the test bodies run.
const TrashHome& kTrash = TrashHome::Get();

// Each test gets a new window and new folders; only the trash is shared between tests.
class DuplicateResultPage : public testing::Test {
 protected:
  void SetUp() override { form_ = testsupport::StartMainWindow(program_); }

  template <typename T>
  T* Control(const char* name) {
    return testsupport::Child<T>(*form_, name);
  }
  // QPushButton::click() does nothing on a disabled button, so such a click shows up only as a
  // missing effect.
  void Click(const char* name) { Control<QPushButton>(name)->click(); }
  QListWidget* List() { return Control<QListWidget>("ListBox_Dup02"); }

  // Two blocks of three identical files each, found by the search over `folder`: a1 and b1 are
  // the bases (lines 0 and 4), the order of the copies after them is the search's.
  void SearchTwoBlocks(const TempDir& folder) {
    // The two contents differ in length, 7 and 8 bytes, so the sets fall into separate size
    // groups, and the 7-byte block comes first.
    for (const char* name : {"a1.jpg", "a2.jpg", "a3.jpg"}) WriteBytes(folder / name, "block a");
    for (const char* name : {"b1.jpg", "b2.jpg", "b3.jpg"}) WriteBytes(folder / name, "block b!");
    Search(folder);
    found_ = Lines();
    // Each block takes three paths and a closing empty line: 2 * (3 + 1) = 8. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_EQ(found_.size(), 8);
    EXPECT_EQ(found_[0], Path(folder, "a1.jpg"));
    EXPECT_EQ(found_[4], Path(folder, "b1.jpg"));
    // Checks the two copies as a set, since their order is not fixed here.
    EXPECT_EQ(QStringList({found_[1], found_[2]}).filter("/a").size(), 2);
    EXPECT_EQ(QStringList({found_[5], found_[6]}).filter("/b").size(), 2);
    EXPECT_EQ(found_[3], "");
    EXPECT_EQ(found_[7], "");
  }
  // The path of line `row` of the list as the search left it.
  std::string Found(int row) { return found_[row].toStdString(); }
  // Must start from the directory view and ends on the result page. BitBtn_Dup03 is disabled while
  // results are shown, so a second call needs a click on BitBtn_Dup04 first.
  void Search(const TempDir& folder) {
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(folder.Path()));
    Click("BitBtn_Dup03");
    Click("BitBtn_Dup04");
  }
  static QString Path(const TempDir& folder, const char* name) {
    return QString::fromStdString(folder / name);
  }
  QStringList Lines() {
    QStringList lines;
    for (int i = 0; i < List()->count(); ++i) lines << List()->item(i)->text();
    return lines;
  }
  std::set<int> SelectedRows() {
    std::set<int> rows;
    for (int i = 0; i < List()->count(); ++i)
      if (List()->item(i)->isSelected()) rows.insert(i);
    return rows;
  }
  // Clears first because setSelected() adds to an extended selection. The rows must exist, as
  // item() gives null outside the list.
  void Select(const std::set<int>& rows) {
    List()->clearSelection();
    for (int row : rows) List()->item(row)->setSelected(true);
  }
  // Deletes the selected files, answering the question with Yes.
  void DeleteSelected() {
    // Has to exist before the click, because the question appears while the click is still being
    // handled.
    testsupport::DialogAnswerer answerer({"Yes"});
    Click("BitBtn_Dup02");
    EXPECT_EQ(answerer.Unanswered(), 0);
    EXPECT_EQ(answerer.Unexpected(), 0);
  }
  int UpperPage() { return Control<QStackedWidget>("Notebook_Haupt01")->currentIndex(); }

  TempDir program_;
  TempDir pictures_;
  // Declared after the folders, so the window is destroyed before they are.
  std::unique_ptr<app::TFormHaupt> form_;
  QStringList found_;
};

TEST_F(DuplicateResultPage, ErgebnisAnzeigenTogglesThePageWithItsTexts) {
  auto* toggle = Control<QPushButton>("BitBtn_Dup04");
  EXPECT_EQ(toggle->text(), "Ergebnis anzeigen");
  Click("BitBtn_Dup04");
  EXPECT_EQ(UpperPage(), 2);
  EXPECT_TRUE(form_->State().DupResultShown);
  EXPECT_EQ(toggle->text(), "Verzeichnisansicht");
  EXPECT_EQ(toggle->toolTip(), "Zurück zur Verzeichnisansicht");
  EXPECT_FALSE(Control<QPushButton>("BitBtn_Dup03")->isEnabled());
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup01")->text(), "Duplikate markieren");
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup02")->text(), "Markierte Dateien löschen");
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup06")->text(), "Liste löschen");
  EXPECT_EQ(List()->selectionMode(), QAbstractItemView::ExtendedSelection);
  Click("BitBtn_Dup04");
  EXPECT_EQ(UpperPage(), 0);
  EXPECT_FALSE(form_->State().DupResultShown);
  EXPECT_EQ(toggle->text(), "Ergebnis anzeigen");
  EXPECT_EQ(toggle->toolTip(), "Gefundene Duplikate anzeigen");
  EXPECT_TRUE(Control<QPushButton>("BitBtn_Dup03")->isEnabled());
}

TEST_F(DuplicateResultPage, TakesTheTextsOfAnotherLanguage) {
  form_->State().LanguageOffset = 10000;
  form_->ApplyLanguage();
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup01")->text(), "Mark Duplicates");
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup02")->text(), "Delete The Marked Files");
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup06")->text(), "Delete List");
  // The toggle's caption depends on the page shown, so the click checks that the switch also uses
  // the new language.
  Click("BitBtn_Dup04");
  EXPECT_EQ(Control<QPushButton>("BitBtn_Dup04")->text(), "Directory View");
}

TEST_F(DuplicateResultPage, MarkingSelectsEveryPathAfterTheFirstOfEachBlock) {
  SearchTwoBlocks(pictures_);
  List()->item(4)->setSelected(true);  // a base selected by hand stays selected
  Click("BitBtn_Dup01");
  EXPECT_EQ(SelectedRows(), (std::set<int>{1, 2, 4, 5, 6}));
}

TEST_F(DuplicateResultPage, AsksBeforeDeletingInTheNumberSelected) {
  SearchTwoBlocks(pictures_);
  struct Case {
    std::set<int> selected;
    const char* answer;
    const char* question;
  };
  // No selection gives a mere notice, one file the singular question, two the plural. Closing the
  // dialog must count as No.
  const Case cases[] = {{{}, "OK", "Es wurden noch keine Dateien markiert !"},
                        {{1}, "No", "Möchten Sie die Datei wirklich löschen ?"},
                        {{1, 5}, "No", "Möchten Sie die Dateien wirklich löschen ?"},
                        {{1, 5}, "<close>", "Möchten Sie die Dateien wirklich löschen ?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    Select(c.selected);
    testsupport::DialogAnswerer answerer({c.answer});
    Click("BitBtn_Dup02");
    EXPECT_EQ(answerer.Texts(), QStringList({c.question}));
    EXPECT_EQ(Lines().size(), 8);
    EXPECT_EQ(SelectedRows(), c.selected);
    for (int row : {1, 5}) EXPECT_TRUE(Exists(Found(row)));
  }
}

TEST_F(DuplicateResultPage, DeletesTheMarkedCopiesIntoTheTrashAndDropsTheirLines) {
  SearchTwoBlocks(pictures_);
  Click("BitBtn_Dup01");
  DeleteSelected();
  // Four of the eight lines go; a block reduced to its base keeps its separator.
  EXPECT_EQ(Lines(), QStringList({Path(pictures_, "a1.jpg"), "", Path(pictures_, "b1.jpg"), ""}));
  for (int row : {1, 2}) EXPECT_TRUE(kTrash.Holds(Found(row), "block a")) << row;
  for (int row : {5, 6}) EXPECT_TRUE(kTrash.Holds(Found(row), "block b!")) << row;
  for (const char* name : {"a1.jpg", "b1.jpg"}) EXPECT_TRUE(Exists(pictures_ / name));
  // Four matches the remaining lines with separators counted, not the two remaining files.
  EXPECT_EQ(form_->State().WorkList.size(), 4u);
}

TEST_F(DuplicateResultPage, KeepsTheLineOfEveryFileThatIsNoLongerACopy) {
  SearchTwoBlocks(pictures_);
  std::remove(Found(1).c_str());                         // already gone
  WriteBytes(pictures_ / "a1.jpg", "a base now other");  // the base changed: a copy no more
  // Because the size still fits, only comparing the bytes can tell that this is no longer a copy.
  WriteBytes(Found(5), "changed!");                      // same size, other bytes
  Select({1, 2, 5, 6});
  DeleteSelected();
  QStringList expected = found_;
  // Only row 6 still equals its base b1. It lies behind rows 1, 2 and 5, so their numbers do not
  // shift.
  expected.removeAt(6);
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(SelectedRows(), (std::set<int>{1, 2, 5}));
  EXPECT_EQ(ReadBytes(Found(2)), "block a");
  EXPECT_EQ(ReadBytes(Found(5)), "changed!");
  EXPECT_TRUE(kTrash.Holds(Found(6), "block b!"));
  EXPECT_FALSE(kTrash.Holds(Found(5)));
  EXPECT_FALSE(kTrash.Holds(Found(2)));
}

TEST_F(DuplicateResultPage, AlwaysKeepsOneFileOfABlock) {
  SearchTwoBlocks(pictures_);
  Select({0, 1, 2, 4, 6});  // the whole first block; the second one's base with one copy
  DeleteSelected();
  // With every file of the first block selected, its first is kept and stays selected. In the
  // second block the unselected row 5 is the file kept, so even the base may go.
  EXPECT_EQ(Lines(), QStringList({found_[0], "", found_[5], ""}));
  EXPECT_EQ(SelectedRows(), (std::set<int>{0}));
  EXPECT_EQ(ReadBytes(Found(0)), "block a");
  EXPECT_EQ(ReadBytes(Found(5)), "block b!");
  for (int row : {1, 2, 4, 6}) EXPECT_TRUE(kTrash.Holds(Found(row))) << row;
}

TEST_F(DuplicateResultPage, AFileThatIsTheKeptFileUnderASecondNameStays) {
  WriteBytes(pictures_ / "a.jpg", "one picture");
  // A hard link: both names lead to one file, so equal bytes alone must not be enough to delete
  // one of them.
  ASSERT_EQ(link((pictures_ / "a.jpg").c_str(), (pictures_ / "b.jpg").c_str()), 0);
  Search(pictures_);
  found_ = Lines();
  // Two paths and the separator.
  ASSERT_EQ(found_.size(), 3);
  Click("BitBtn_Dup01");
  DeleteSelected();
  EXPECT_EQ(Lines(), found_);
  EXPECT_EQ(SelectedRows(), (std::set<int>{1}));
  EXPECT_EQ(ReadBytes(Found(1)), "one picture");
  EXPECT_FALSE(kTrash.Holds(Found(1)));
}

TEST_F(DuplicateResultPage, AFileTheTrashRefusesStaysWithItsLineSelected) {
  TempDir mountPoint;
  // The new tmpfs is a file system of its own. Mounting needs privileges, hence the skip.
  if (mount("morvalen-test", mountPoint.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  SearchTwoBlocks(mountPoint);
  Click("BitBtn_Dup01");
  DeleteSelected();
  EXPECT_EQ(Lines().size(), 8);
  EXPECT_EQ(SelectedRows(), (std::set<int>{1, 2, 5, 6}));
  for (int row : {1, 2}) EXPECT_EQ(ReadBytes(Found(row)), "block a");
  EXPECT_TRUE(List()->isEnabled());
  // The checks above are EXPECTs, so a failure still gets here and unmounts before the folder's
  // destructor runs.
  umount(mountPoint.Path().c_str());
}

TEST_F(DuplicateResultPage, ListeLoeschenEmptiesTheListAndKeepsTheCounters) {
  SearchTwoBlocks(pictures_);
  // Six files, six sharing their size with another, and four matches: two per block, bases not
  // counted.
  const QStringList counters = {"6", "6", "4"};
  auto counterTexts = [this] {
    return QStringList({Control<QLabel>("Label_Dup02")->text(),
                        Control<QLabel>("Label_Dup04")->text(),
                        Control<QLabel>("Label_Dup06")->text()});
  };
  ASSERT_EQ(counterTexts(), counters);
  Click("BitBtn_Dup06");
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(counterTexts(), counters);
}

TEST_F(DuplicateResultPage, ADoubleClickWithoutARegisteredApplicationShowsMessage9001) {
  TempDir desktop;
  // Points the search for registered applications at a folder that does not exist.
  for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
    qputenv(name, QByteArray::fromStdString(desktop / "none"));
  SearchTwoBlocks(pictures_);
  for (int row : {0, 3}) {  // a path and an empty line
    List()->setCurrentRow(row);
    testsupport::DialogAnswerer answerer({"OK"});
    emit List()->itemDoubleClicked(List()->item(row));
    EXPECT_EQ(answerer.Texts(), QStringList({"Keine geeignete Anwendung registriert!"})) << row;
  }
}

TEST_F(DuplicateResultPage, ALongResultKeepsEveryLinesBytes) {
  std::vector<std::string> lines;
  // The byte FF is never valid in UTF-8, so the line cannot be rebuilt from the item's displayed
  // text. Every third line is empty: row 2 is a separator, while 0, 1 and 99999 are paths.
  for (int i = 0; i < 100000; ++i) lines.push_back(i % 3 == 2 ? "" : "/p/\xFF" + std::to_string(i));
  duplicates::FillResultList(List(), lines);
  ASSERT_EQ(List()->count(), 100000);
  for (int row : {0, 1, 2, 99999})
    EXPECT_EQ(duplicates::ResultLine(List()->item(row)), lines[static_cast<std::size_t>(row)]);
}

TEST_F(DuplicateResultPage, TheListTakesTheExtraSizeAndTheButtonsStayBelowIt) {
  Click("BitBtn_Dup04");
  form_->show();
  const QRect before = List()->geometry();
  EXPECT_EQ(before.width(), 711);
  const int pageHeight = form_->UpperPage(2)->height();
  form_->resize(form_->width() + 101, form_->height() + 60);
  // Measured on the page itself, since the page need not receive all 60 pixels added to the
  // window.
  const int dH = form_->UpperPage(2)->height() - pageHeight;
  // Without real growth the height check below would prove nothing.
  ASSERT_GT(dH, 0);
  EXPECT_EQ(List()->width(), 711 + 101);
  EXPECT_EQ(List()->height(), before.height() + dH);
  for (const char* name : {"BitBtn_Dup01", "BitBtn_Dup02", "BitBtn_Dup06"}) {
    EXPECT_GT(Control<QWidget>(name)->y(), List()->geometry().bottom()) << name;
    EXPECT_LE(Control<QWidget>(name)->geometry().bottom(), form_->UpperPage(2)->height()) << name;
  }
}

}  // namespace
