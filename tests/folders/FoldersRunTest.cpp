#include <gtest/gtest.h>

#include <QPushButton>

#include "app/FolderView.h"
#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"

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
  EXPECT_EQ(button->text(), QString::fromUtf8("&Leere Ordner löschen"));

  {
    testsupport::DialogAnswerer no({"No"});
    button->click();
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

}  // namespace
