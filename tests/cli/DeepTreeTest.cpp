#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "support/DeepTree.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::TempDir;

// Without the end-of-image marker; files of one letter are identical.
std::string Defective(char letter) { return std::string(60, letter); }

Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A tree deeper than a path can name, with pictures above, at and below the depth the walks
// reach, and an empty folder beside it.
class DeepTreeTest : public ::testing::Test {
 protected:
  DeepTreeTest() {
    tree_.WriteAt(1, "a.jpg", Defective('a'));
    tree_.WriteAt(1000, "b.jpg", Defective('b'));
    tree_.WriteAt(deepest_ - 3, "c.jpg", std::string(60, 'c') + "\xFF\xD9");
    tree_.WriteAt(deepest_, "e.jpg", Defective('e'));
    tree_.WriteAt(2500, "f.jpg", Defective('b'));
    tree_.WriteAt(0, "h.jpeg", Defective('b'));
    tree_.MakeFolderAt(0, "leer");
  }

  std::string At(int level, const std::string& name) const { return tree_.Folder(level) + name; }

  TempDir dir_;
  testsupport::DeepTree tree_{dir_.Path(), "d", 3000};
  const int deepest_ = tree_.DeepestOpenable();
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

TEST_F(DeepTreeTest, EveryCommandDoesItsWorkNamesEachFolderNotReadAndEndsWithAnError) {
  struct Case {
    Lines arguments;
    Lines out;      // in any order
    Lines notRead;  // the folders named on standard error, in this order
    std::string before, after;
  };
  const std::string top = dir_.Path();
  const Lines bandAndBelow{tree_.Folder(deepest_), tree_.Folder(deepest_ + 1)};
  const std::vector<Case> cases{
      {{"check", "-r", top},
       {At(1, "a.jpg"), At(1000, "b.jpg"), top + "h.jpeg"},
       bandAndBelow,
       "Folder ",
       " cannot be read"},
      {{"dupes", "-r", "--lang", "de", top},
       {At(1000, "b.jpg"), top + "h.jpeg", ""},
       bandAndBelow,
       "Verzeichnis ",
       " kann nicht gelesen werden"},
      // The folder at the limit is read, and it is not empty.
      {{"empty-dirs", "--dry-run", "--lang", "nl", top},
       {top + "leer/"},
       {tree_.Folder(deepest_ + 1)},
       "Map ",
       " kan niet worden gelezen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const CliResult result = cli_.Run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Sorted(Split(result.out, '\n')), Sorted(c.out));
    Lines errors;
    for (const std::string& folder : c.notRead)
      errors.push_back("morvalen-cli: " + c.before + folder + c.after);
    EXPECT_EQ(Split(result.err, '\n'), errors);
  }
  EXPECT_TRUE(testsupport::Exists(top + "leer"));
}

}  // namespace
}  // namespace clitest
