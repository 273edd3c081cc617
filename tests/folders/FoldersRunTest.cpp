/*
 * Checks the removal of empty folders as the user meets it: a click on BitBtn_Sonst01 asks for
 * confirmation, then removes, reports folders that could not be read, and announces the end. The
 * answers are handed to a DialogAnswerer before the click, which runs through all dialogs before
 * it returns; afterwards the recorded texts and the tree are compared.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/Haupt.h"
#include "support/DeepTree.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Exists;
using testsupport::TempDir;

const QString kQuestion = QString::fromUtf8(
    "Möchten Sie die leeren Ordner wirklich löschen lassen?\n"
    "Dieser Vorgang kann nicht rückgängig gemacht werden.");

TEST(FoldersTab, RemovesTheEmptyFoldersOnlyAfterYes) {
  TempDir program;
  TempDir tree;
  testsupport::MakeFolders(tree / "a/b/c");
  testsupport::WriteBytes(tree / "voll/bild.jpg", "x");
  auto form = testsupport::StartMainWindow(program);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(tree.Path()));
  auto* button = testsupport::Child<QPushButton>(*form, "BitBtn_Sonst01");
  ASSERT_NE(button, nullptr);
  // The ampersand is Qt's marker for the shortcut key and is part of the text that text() returns.
  EXPECT_EQ(button->text(), QString::fromUtf8("&Leere Ordner löschen"));

  {
    // The block ends this answerer before the next one is created, so each records the dialogs of
    // its own click only.
    testsupport::DialogAnswerer no({"No"});
    button->click();
    // A single text means that no closing message follows a "No".
    EXPECT_EQ(no.Texts(), QStringList({kQuestion}));
    EXPECT_TRUE(Exists(tree / "a/b/c"));
  }
  testsupport::DialogAnswerer yes({"Yes", "OK"});
  button->click();
  EXPECT_EQ(
      yes.Texts(),
      QStringList({kQuestion, QString::fromUtf8("Löschen der Leeren Ordner abgeschlossen.")}));
  EXPECT_FALSE(Exists(tree / "a"));
  EXPECT_TRUE(Exists(tree / "voll/bild.jpg"));
  EXPECT_TRUE(Exists(tree.Path()));
}

TEST(FoldersTab, NamesTheFolderItCouldNotReadAndKeepsItWithTheFoldersAbove) {
  TempDir program;
  TempDir tree;
  testsupport::DeepTree deep(tree.Path(), "d", 2200);
  testsupport::MakeFolders(tree / "leer");
  auto form = testsupport::StartMainWindow(program);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(tree.Path()));
  testsupport::DialogAnswerer yes({"Yes", "OK", "OK"});
  testsupport::Child<QPushButton>(*form, "BitBtn_Sonst01")->click();
  // Has to be an ASSERT, because the entries 1 and 2 are read below.
  ASSERT_EQ(yes.Texts().size(), 3);
  const QStringList report = yes.Texts()[1].split('\n');
  // One heading and one path: the folders above the unread one are not listed.
  ASSERT_EQ(report.size(), 2);
  EXPECT_EQ(report[0],
            QString::fromUtf8("Diese Verzeichnisse konnten nicht gelesen werden, sie und "
                              "die Ordner über ihnen bleiben erhalten:"));
  const QString notRead = QString::fromStdString(deep.Folder(deep.DeepestOpenable() + 1));
  // Compares only the first and last 30 characters, so the test leaves open how the middle of this
  // very long path is shown.
  EXPECT_TRUE(report[1].startsWith(notRead.left(30)) && report[1].endsWith(notRead.right(30)))
      << report[1].toStdString();
  EXPECT_EQ(yes.Texts()[2], QString::fromUtf8("Löschen der Leeren Ordner abgeschlossen."));
  // An unread folder in one branch must not stop the removal in another.
  EXPECT_FALSE(Exists(tree / "leer"));
  EXPECT_TRUE(Exists(deep.Folder(deep.DeepestOpenable())));
}

}  // namespace
