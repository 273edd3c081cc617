#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Haupt.h"
#include "support/DeepTree.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::TempDir;

const std::string kBroken(60, 'b');

// A tree deeper than a path can name: a picture near its top, one in the deepest folder a path
// reaches (where no file name fits behind the path), and seven folders beside the chain's next
// one below that folder, which makes nine folders the walk cannot read.
class DeepTreeWindow : public testing::Test {
 protected:
  void SetUp() override {
    tree_.WriteAt(1, "oben.jpg", kBroken);
    tree_.WriteAt(deepest_, "unten.jpg", kBroken);
    for (char name = '0'; name < '7'; ++name) tree_.MakeFolderAt(deepest_, std::string("s") + name);
    form_ = testsupport::StartMainWindow(program_);
    ASSERT_TRUE(form_->DirectoryListBox1()->SetDirectory(pictures_.Path()));
  }

  // Clicks the button and answers every message with OK; returns the texts shown.
  QStringList Click(const char* button) {
    testsupport::DialogAnswerer answerer({"OK", "OK"});
    testsupport::Child<QPushButton>(*form_, button)->click();
    EXPECT_EQ(answerer.Unexpected(), 0);
    return answerer.Texts();
  }

  // The message names the first five folders (their middles left out) and counts the rest.
  void ExpectFoldersNotRead(const QString& message) {
    const QStringList lines = message.split('\n');
    ASSERT_EQ(lines.size(), 7) << message.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("Diese Verzeichnisse konnten nicht gelesen werden, ihre "
                                          "Dateien fehlen in der Liste:"));
    QStringList notRead{QString::fromStdString(tree_.Folder(deepest_ + 1))};
    for (char name = '0'; name < '7'; ++name)
      notRead << QString::fromStdString(tree_.Folder(deepest_)) + "s" + name + "/";
    const QString deepest = QString::fromStdString(tree_.Folder(deepest_));
    EXPECT_TRUE(lines[1].endsWith(deepest.right(30))) << lines[1].toStdString();
    for (int i = 1; i <= 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_LT(lines[i].size(), 200);
      EXPECT_TRUE(lines[i].startsWith(deepest.left(30)));
      EXPECT_TRUE(lines[i].contains("..."));
      if (i == 1) continue;
      const auto shown = std::find_if(notRead.begin(), notRead.end(), [&](const QString& folder) {
        return lines[i].endsWith(folder.right(30));
      });
      ASSERT_NE(shown, notRead.end()) << lines[i].toStdString();
      notRead.erase(shown);
    }
    EXPECT_EQ(lines[6], "und 4 weitere");
  }

  TempDir program_;
  TempDir pictures_;
  testsupport::DeepTree tree_{pictures_.Path(), "d", 2200};
  const int deepest_ = tree_.DeepestOpenable();
  std::unique_ptr<app::TFormHaupt> form_;
};

TEST_F(DeepTreeWindow, TheDefectSearchNamesTheFoldersNotReadOnceAndSearchesTheRest) {
  testsupport::Child<QCheckBox>(*form_, "CheckBox_DDS01")->setChecked(true);
  const QStringList texts = Click("BitBtn_DDS01");
  ASSERT_EQ(texts.size(), 2);
  ExpectFoldersNotRead(texts[0]);
  EXPECT_EQ(texts[1], "Die Suche nach defekten Dateien ist beendet.");
  EXPECT_EQ(testsupport::Child<QLabel>(*form_, "Label_DDS07")->text(), "1");
  EXPECT_EQ(testsupport::Child<QLabel>(*form_, "Label_DDS02")->text(), "1");
}

TEST_F(DeepTreeWindow, TheDuplicateSearchNamesTheFoldersNotReadOnceAndSearchesTheRest) {
  const QStringList texts = Click("BitBtn_Dup03");
  ASSERT_EQ(texts.size(), 1);
  ExpectFoldersNotRead(texts[0]);
  EXPECT_EQ(testsupport::Child<QLabel>(*form_, "Label_Dup02")->text(), "1");
}

}  // namespace
