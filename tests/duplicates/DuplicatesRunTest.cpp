/*
 * Drives the duplicate search through the main window: a test fills a folder, selects it, clicks
 * BitBtn_Dup03 and reads the outcome from ListBox_Dup02 and three labels. The click returns only
 * when the run is over, so whatever has to happen during a run, such as a click on BitBtn_Dup05 or
 * the removal of a file, is done by a zero-interval timer that fires when the run lets events
 * through. Timers and the dialog answerer therefore have to be in place before the click.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteBytes;

class DuplicatesRun : public testing::Test {
 protected:
  void SetUp() override {
    form_ = testsupport::StartMainWindow(program_);
    // A failed ASSERT in SetUp keeps the test body from running, so no search starts in a wrong
    // folder.
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
  }

  template <typename T>
  T* Control(const char* name) {
    return testsupport::Child<T>(*form_, name);
  }

  // Blank rows are kept, because an empty row closes each block in the expected lists.
  QStringList Results() {
    QStringList lines;
    auto* list = Control<QListWidget>("ListBox_Dup02");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }

  QStringList Counters() {
    return {Control<QLabel>("Label_Dup02")->text(), Control<QLabel>("Label_Dup04")->text(),
            Control<QLabel>("Label_Dup06")->text()};
  }

  QString Path(const char* name) { return QString::fromStdString(pictures_ / name); }

  // Checked after finished, aborted and failed runs alike: whichever way a run ends, the button
  // and the menu must be usable again.
  bool Idle() {
    return Control<QPushButton>("BitBtn_Dup03")->isEnabled() &&
           Control<QMenu>("HMenu_Datei")->menuAction()->isEnabled();
  }

  TempDir program_;
  TempDir pictures_;
  // Declared last, so the window is destroyed first, while both folders still exist.
  std::unique_ptr<app::TFormHaupt> form_;
};

TEST_F(DuplicatesRun, ListsTheIdenticalFilesAsABlockWithoutAMessage) {
  WriteBytes(pictures_ / "a.jpg", "same bytes");
  WriteBytes(pictures_ / "sub/B.jpeg", "same bytes");
  WriteBytes(pictures_ / "c.jpg", "other byte");
  WriteBytes(pictures_ / "single.jpg", "no partner of its size");
  testsupport::DialogAnswerer answerer;
  Control<QPushButton>("BitBtn_Dup03")->click();
  EXPECT_EQ(answerer.Texts(), QStringList());
  EXPECT_EQ(Results(), QStringList({Path("a.jpg"), Path("sub/B.jpeg"), ""}));
  // Four files are there, three of them are 10 bytes long and so need a comparison, and one
  // identical pair comes out; c.jpg shares the size but not the contents.
  EXPECT_EQ(Counters(), QStringList({"4", "3", "1"}));
  EXPECT_TRUE(Idle());
}

TEST_F(DuplicatesRun, ASecondRunStartsFromAnEmptyList) {
  // Both folders hold a matching pair, so rows left over from the first run would show up ahead of
  // the block from "two".
  WriteBytes(pictures_ / "one/x.jpg", "twin");
  WriteBytes(pictures_ / "one/y.jpg", "twin");
  WriteBytes(pictures_ / "two/p.jpg", "pair");
  WriteBytes(pictures_ / "two/q.jpg", "pair");
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_ / "one"));
  Control<QPushButton>("BitBtn_Dup03")->click();
  ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_ / "two"));
  Control<QPushButton>("BitBtn_Dup03")->click();
  EXPECT_EQ(Results(), QStringList({Path("two/p.jpg"), Path("two/q.jpg"), ""}));
}

TEST_F(DuplicatesRun, AbortEndsTheRunAndKeepsTheWindowUsable) {
  for (int i = 0; i < 60; ++i)
    WriteBytes(pictures_ / ("f" + std::to_string(i) + ".jpg"), "all alike");
  int turns = 0;
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    // The count runs on after the third turn, so testing for equality gives a single click.
    if (++turns == 3) Control<QPushButton>("BitBtn_Dup05")->click();
    testsupport::PassEventInterval();
  });
  clicker.start(0);
  Control<QPushButton>("BitBtn_Dup03")->click();
  EXPECT_EQ(Control<QLabel>("Label_Dup04")->text(), "0");  // stopped while the sizes were read
  EXPECT_TRUE(Results().isEmpty());
  EXPECT_TRUE(Idle());
}

// The files are read beside the window: Abort, clicked at the second turn of events after the
// candidates show, is processed while the two large files are read and ends the run before
// their block is written.
TEST_F(DuplicatesRun, AbortWhileLargeFilesAreReadEndsTheRunBeforeTheirBlock) {
  for (const char* name : {"a.jpg", "b.jpg"}) {
    const std::string path = pictures_ / name;
    WriteBytes(path, "");
    // Extends the empty file to 1 GiB of zero bytes without writing them, so both files have equal
    // size and contents and would form a block if the run were not stopped.
    ASSERT_EQ(::truncate(path.c_str(), 1024L * 1024 * 1024), 0);
  }
  int turnsWithCandidates = 0;
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    if (Control<QLabel>("Label_Dup04")->text() == "0") return;
    if (++turnsWithCandidates == 2) Control<QPushButton>("BitBtn_Dup05")->click();
  });
  clicker.start(0);
  Control<QPushButton>("BitBtn_Dup03")->click();
  // Exactly 2 also shows that the timer had no further turn after the click on BitBtn_Dup05.
  EXPECT_EQ(turnsWithCandidates, 2);
  EXPECT_TRUE(Results().isEmpty());
  EXPECT_EQ(Counters(), QStringList({"2", "2", "0"}));
  EXPECT_TRUE(Idle());
}

TEST_F(DuplicatesRun, AFileRemovedBeforeItsComparisonEndsTheRunWithTheError) {
  WriteBytes(pictures_ / "a.jpg", "same");
  WriteBytes(pictures_ / "b.jpg", "same");
  WriteBytes(pictures_ / "c.jpg", "same");
  // Has the same four bytes of length as the others, which makes it a candidate although its
  // contents differ.
  WriteBytes(pictures_ / "d.jpg", "diff");
  QTimer remover;
  const std::string gone = pictures_ / "d.jpg";
  // Once the four candidates are counted, before their contents are read.
  QObject::connect(&remover, &QTimer::timeout, [&] {
    // Later turns try the removal again; that fails without effect, and the result is ignored.
    if (Control<QLabel>("Label_Dup04")->text() == "4") std::remove(gone.c_str());
    testsupport::PassEventInterval();
  });
  remover.start(0);
  testsupport::DialogAnswerer answerer({"OK"});
  Control<QPushButton>("BitBtn_Dup03")->click();
  EXPECT_EQ(answerer.Texts(), QStringList({QString::fromStdString(gone) + " existiert nicht."}));
  EXPECT_TRUE(Idle());
}

}  // namespace
