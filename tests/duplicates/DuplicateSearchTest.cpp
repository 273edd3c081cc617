#include "duplicates/DuplicateSearch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace duplicates {
namespace {

using Lines = std::vector<std::string>;
using testsupport::TempDir;

// Runs searches with hooks that record what a window would show.
class DuplicateSearchTest : public ::testing::Test {
 protected:
  DuplicateSearchTest() {
    hooks_.setFileCount = [this](int count) { fileCount_ = count; };
    hooks_.setCandidateCount = [this](int count) { candidateCount_ = count; };
    hooks_.countFound = [this] { ++found_; };
    hooks_.appendResult = [this](const std::string& line) { lines_.push_back(line); };
    hooks_.clearResults = [this] { lines_.clear(); };
  }

  std::string P(const std::string& relative) const { return dir_ / relative; }
  void Write(const std::string& relative, const std::string& bytes) {
    testsupport::WriteBytes(P(relative), bytes);
  }
  void Search(const std::string& relativeFolder = "", std::int32_t languageOffset = 0) {
    SearchDuplicates(P(relativeFolder), hooks_, languageOffset);
  }

  TempDir dir_;
  DuplicateSearchHooks hooks_;
  Lines lines_;
  int fileCount_ = -1;  // -1: never set
  int candidateCount_ = -1;
  int found_ = 0;
};

TEST_F(DuplicateSearchTest, TwoIdenticalAndOneOfTheSameSize) {
  Write("a.jpg", "same!");
  Write("b.jpg", "other");
  Write("sub/c.jpg", "same!");
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("sub/c.jpg"), ""}));
  EXPECT_EQ(fileCount_, 3);
  EXPECT_EQ(candidateCount_, 3);
  EXPECT_EQ(found_, 1);
}

TEST_F(DuplicateSearchTest, ThreeIdenticalFollowTheCaseInsensitiveOrder) {
  // In byte order B.jpg would be the base; the user's order ignores case.
  Write("B.jpg", "same");
  Write("a.jpg", "same");
  Write("C.jpg", "same");
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("C.jpg"), P("B.jpg"), ""}));
  EXPECT_EQ(found_, 2);
}

TEST_F(DuplicateSearchTest, TwoSetsOfOneSizeGiveTwoBlocks) {
  Write("a.jpg", "set1");
  Write("b.jpg", "set1");
  Write("c.jpg", "set2");
  Write("d.jpg", "set2");
  Write("e.jpg", "lone");
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg"), "", P("c.jpg"), P("d.jpg"), ""}));
  EXPECT_EQ(found_, 2);
}

TEST_F(DuplicateSearchTest, GroupsFollowTheTextOrderOfTheirSizes) {
  Write("a1.jpg", "ninebytes");
  Write("a2.jpg", "ninebytes");
  Write("b1.jpg", "tenbytes!!");
  Write("b2.jpg", "tenbytes!!");
  Search();
  EXPECT_EQ(lines_, (Lines{P("b1.jpg"), P("b2.jpg"), "", P("a1.jpg"), P("a2.jpg"), ""}));
}

TEST_F(DuplicateSearchTest, JpgAndJpegAreComparedWithEachOther) {
  Write("x.jpg", "content");
  Write("deep/y.JPEG", "content");
  Write("z.png", "content");
  Search();
  EXPECT_EQ(fileCount_, 2);
  EXPECT_EQ(lines_, (Lines{P("deep/y.JPEG"), P("x.jpg"), ""}));
}

TEST_F(DuplicateSearchTest, LinkToAFileIsNeverADuplicate) {
  Write("a.jpg", "content");
  Write("b.jpg", "content");
  ASSERT_EQ(::symlink(P("a.jpg").c_str(), P("link.jpg").c_str()), 0);
  Search();
  EXPECT_EQ(fileCount_, 2);
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg"), ""}));
}

TEST_F(DuplicateSearchTest, WithoutCandidatesTheResultsStayUntouched) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const std::vector<Case> cases = {
      {"no jpeg files", {{"a.png", "x"}}},
      {"a single file", {{"a.jpg", "x"}}},
      {"two sizes", {{"a.jpg", "x"}, {"b.jpg", "xy"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string(c.name) + "/";
    for (const auto& [name, bytes] : c.files) Write(folder + name, bytes);
    lines_ = {"earlier"};
    candidateCount_ = -1;
    Search(folder);
    EXPECT_EQ(fileCount_,
              static_cast<int>(std::count_if(c.files.begin(), c.files.end(), [](const auto& file) {
                return file.first.ends_with(".jpg");
              })));
    EXPECT_EQ(candidateCount_, -1);
    EXPECT_EQ(lines_, Lines{"earlier"});
  }
}

TEST_F(DuplicateSearchTest, AbortWhileSizingLeavesTheResultsUnchanged) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Write(name, "same");
  int events = 0;
  hooks_.processEvents = [&] { ++events; };
  hooks_.cancelRequested = [&] { return events >= 2; };
  lines_ = {"earlier"};
  Search();
  EXPECT_EQ(events, 2);
  EXPECT_EQ(fileCount_, 4);
  EXPECT_EQ(candidateCount_, -1);
  EXPECT_EQ(found_, 0);
  EXPECT_EQ(lines_, Lines{"earlier"});
}

TEST_F(DuplicateSearchTest, AbortWhileComparingKeepsTheLinesWritten) {
  Write("a.jpg", "four");
  Write("b.jpg", "four");
  Write("c.jpg", "five!");
  Write("d.jpg", "five!");
  hooks_.cancelRequested = [&] { return found_ >= 1; };
  Search();
  // The first comparison ends the run; its block gets no closing empty line.
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg")}));
  EXPECT_EQ(candidateCount_, 4);
  EXPECT_EQ(found_, 1);
}

TEST_F(DuplicateSearchTest, SecondRunShowsOnlyItsOwnFolder) {
  Write("one/a.jpg", "first");
  Write("one/b.jpg", "first");
  Write("two/c.jpg", "second");
  Write("two/d.jpg", "second");
  Search("one");
  EXPECT_EQ(lines_, (Lines{P("one/a.jpg"), P("one/b.jpg"), ""}));
  Search("two/");
  EXPECT_EQ(lines_, (Lines{P("two/c.jpg"), P("two/d.jpg"), ""}));
  EXPECT_EQ(fileCount_, 2);
}

TEST_F(DuplicateSearchTest, FileVanishingBeforeItsComparisonEndsTheRun) {
  const std::vector<std::pair<std::int32_t, std::string>> languages = {{0, " existiert nicht."},
                                                                       {10000, " does not exist"}};
  for (const auto& [offset, text] : languages) {
    SCOPED_TRACE(offset);
    const std::string folder = "lang" + std::to_string(offset) + "/";
    Write(folder + "p.jpg", "ten bytes!");
    Write(folder + "q.jpg", "ten bytes!");
    Write(folder + "r.jpg", "twenty bytes, twenty");
    Write(folder + "s.jpg", "twenty bytes, twenty");
    const std::string vanishing = P(folder + "s.jpg");
    hooks_.countFound = [&] {
      ++found_;
      ::unlink(vanishing.c_str());
    };
    try {
      Search(folder, offset);
      ADD_FAILURE() << "the run went on without " << vanishing;
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.what(), vanishing + text);
    }
    EXPECT_EQ(lines_, (Lines{P(folder + "p.jpg"), P(folder + "q.jpg"), ""}));
  }
}

TEST(SortBySizeTextTest, SortsByTextMovingWholeRows) {
  FileTable table = {{"a", "9"}, {"b", "10"}, {"c", "-1"}, {"d", "100"}, {"e", "2"}};
  SortBySizeText(table, 0, static_cast<std::ptrdiff_t>(table.size()) - 1);
  const FileTable expected = {{"c", "-1"}, {"b", "10"}, {"d", "100"}, {"e", "2"}, {"a", "9"}};
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].path, expected[i].path);
    EXPECT_EQ(table[i].sizeText, expected[i].sizeText);
  }
}

TEST(SortBySizeTextTest, SortsOnlyTheGivenRangeAndKeepsEveryRow) {
  std::mt19937 random(7);
  FileTable table;
  for (int i = 0; i < 500; ++i) {
    table.push_back({std::to_string(i), std::to_string(random() % 40)});
  }
  const FileTable original = table;
  SortBySizeText(table, 50, 449);
  const auto byText = [](const SizedFile& a, const SizedFile& b) {
    return a.sizeText < b.sizeText;
  };
  EXPECT_TRUE(std::is_sorted(table.begin() + 50, table.begin() + 450, byText));
  for (std::size_t i : {std::size_t{0}, std::size_t{49}, std::size_t{450}, std::size_t{499}}) {
    EXPECT_EQ(table[i].path, original[i].path);
  }
  const auto rowText = [](const FileTable& rows) {
    std::vector<std::string> texts;
    for (const SizedFile& row : rows) texts.push_back(row.path + ":" + row.sizeText);
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  EXPECT_EQ(rowText(table), rowText(original));
}

}  // namespace
}  // namespace duplicates
