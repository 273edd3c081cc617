/*
 * Checks TFileCompare against real files in a temporary folder. A comparison takes two steps: the
 * setters check and store the names, then Compare opens and reads the files, so a bad name fails
 * in the setter with MissingFileError and a file that vanishes later fails in Compare with
 * platform::FileError. Tests reuse one object for many comparisons, so an answer carried over
 * wrongly from an earlier pair would show.
 */
#include "duplicates/FileCompare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace duplicates {
namespace {

using testsupport::TempDir;
using testsupport::WriteBytes;

class FileCompareTest : public ::testing::Test {
 protected:
  // Writes both files and compares them with a fresh pair of names.
  bool CompareContents(const std::string& first, const std::string& second) {
    // The same two names are rewritten on every call, so an answer remembered by name alone would
    // be wrong as soon as the contents change.
    WriteBytes(dir_ / "first.jpg", first);
    WriteBytes(dir_ / "second.jpg", second);
    compare_.SetFileName1(dir_ / "first.jpg");
    compare_.SetFileName2(dir_ / "second.jpg");
    return compare_.Compare();
  }

  TempDir dir_;
  // The argument is the language offset of the error texts; 0 selects German, as the refusal test
  // shows. Each test gets a new fixture and with it a new object.
  TFileCompare compare_{0};
};

TEST_F(FileCompareTest, EmptyFilesAreEqual) { EXPECT_TRUE(CompareContents("", "")); }

TEST_F(FileCompareTest, SmallFilesDifferingInFirstOrLastByte) {
  // At size 1 the first and the last byte are the same one, so both changed strings are equal
  // there; from size 2 on they differ.
  for (std::size_t size = 1; size <= 5; ++size) {
    const std::string original(size, 'x');
    std::string firstDiffers = original;
    firstDiffers.front() = 'y';
    std::string lastDiffers = original;
    lastDiffers.back() = 'y';
    SCOPED_TRACE(size);
    EXPECT_TRUE(CompareContents(original, original));
    EXPECT_FALSE(CompareContents(original, firstDiffers));
    EXPECT_FALSE(CompareContents(original, lastDiffers));
  }
}

// A comparison that stopped at the end of the shorter file would take "abc" and "abcd" for equal,
// so both orders are tried, and the empty file too.
TEST_F(FileCompareTest, DifferentSizesAreUnequalEvenForAPrefix) {
  EXPECT_FALSE(CompareContents("abc", "abcd"));
  EXPECT_FALSE(CompareContents("abcd", "abc"));
  EXPECT_FALSE(CompareContents("", "a"));
}

TEST_F(FileCompareTest, LargeFilesDifferingInOneByteAnywhere) {
  // Spans the short first read, several full blocks and a tail.
  const std::size_t size = 3 * 256 * 1024 + 4096 + 17;
  std::string original(size, '\0');
  // The pattern repeats every 251 bytes, which does not divide a block of 256 KiB: a block read
  // from the wrong place would not match by chance, since 262144 % 251 is 100.
  for (std::size_t i = 0; i < size; ++i) original[i] = static_cast<char>(i * 7 % 251);
  EXPECT_TRUE(CompareContents(original, original));
  // 4095 and 4096 lie on either side of the end of the short first read, 4096 + 256 * 1024 is the
  // first byte after one full block, and size - 1 is the last byte of the 17-byte tail.
  for (const std::size_t position : {std::size_t{0}, std::size_t{4095}, std::size_t{4096},
                                     std::size_t{4096 + 256 * 1024}, size / 2, size - 1}) {
    std::string changed = original;
    // Flipping the lowest bit changes the byte whatever its value was.
    changed[position] = static_cast<char>(changed[position] ^ 1);
    SCOPED_TRACE(position);
    EXPECT_FALSE(CompareContents(original, changed));
  }
}

// Every answer of a long sequence of pairs among files that differ at the same or at different
// places, near the start, inside the large blocks and at the last byte, is the plain truth.
TEST_F(FileCompareTest, EveryPairInAnySequenceGetsTheTrueAnswer) {
  const std::size_t size = 300 * 1024;
  std::string original(size, '\0');
  for (std::size_t i = 0; i < size; ++i) original[i] = static_cast<char>(i * 13 % 241);
  // f0 and f1 are equal files under different names, so a true answer also occurs between two
  // paths.
  std::vector<std::string> contents = {original, original};
  for (const std::size_t position : {std::size_t{10}, std::size_t{10}, std::size_t{5000},
                                     std::size_t{290 * 1024}, size - 1, size - 1}) {
    // An odd count starts from the original, an even one from the newest file. So f4 is f3 with a
    // second change at 5000, and f6 is f5 with a second change at the last byte, which gives pairs
    // that differ only late.
    std::string changed = contents.size() % 2 ? original : contents.back();
    // The added amount grows with the count, so files changed at the same place still differ from
    // each other: at position 10, f2 adds 3 and f3 adds 4.
    changed[position] = static_cast<char>(changed[position] + 1 + contents.size());
    contents.push_back(changed);
  }
  // f8 equals f7, a second equal pair that is not the original.
  contents.push_back(contents.back());
  // f9 is one byte shorter than the rest and shifted by one, so it must be unequal to every other
  // file.
  contents.push_back(original.substr(1));
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    paths.push_back(dir_ / ("f" + std::to_string(i) + ".jpg"));
    WriteBytes(paths.back(), contents[i]);
  }

  // The fixed seed makes a failing step repeatable with the same library.
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, paths.size() - 1);
  std::size_t first = pick(random);
  for (int step = 0; step < 400; ++step) {
    // Mostly keep the first file, as a group's pass does; change it now and then.
    if (step % 5 == 0) first = pick(random);
    // May pick the same index as first; a file compared with itself has to be equal.
    const std::size_t second = pick(random);
    compare_.SetFileName1(paths[first]);
    compare_.SetFileName2(paths[second]);
    ASSERT_EQ(compare_.Compare(), contents[first] == contents[second])
        << "step " << step << ": f" << first << " against f" << second;
  }
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted as well. It adds the same one to each call, so only
  // differences between two counts mean something.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(FileCompareTest, NoFileStaysOpenAfterAComparison) {
  const std::size_t before = OpenDescriptors();
  EXPECT_TRUE(CompareContents("same", "same"));
  EXPECT_EQ(OpenDescriptors(), before);
  // The name has to be set while the file exists, since the setter refuses a missing one; only
  // then can the removal make Compare itself fail.
  compare_.SetFileName2(dir_ / "second.jpg");
  ASSERT_EQ(::unlink((dir_ / "second.jpg").c_str()), 0);
  EXPECT_THROW(compare_.Compare(), platform::FileError);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(FileCompareRefusalTest, NamesOtherThanFilesAreRefusedInTheChosenLanguage) {
  TempDir dir;
  WriteBytes(dir / "target.jpg", "x");
  ASSERT_EQ(::symlink((dir / "target.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  testsupport::MakeFolders(dir / "folder.jpg");
  // The link is refused although its target is a regular file, so a link counts as something other
  // than a file here.
  const std::vector<std::string> refused = {dir / "missing.jpg", dir / "folder.jpg", dir.Path(),
                                            dir / "link.jpg", ""};
  // The text follows the name directly, which is why two of them begin with a space; for the empty
  // name the message is the text alone.
  const std::vector<std::pair<std::int32_t, std::string>> languages = {
      {0, " existiert nicht."}, {10000, " does not exist"}, {20000, "Bestaat niet."}};
  for (const auto& [offset, text] : languages) {
    TFileCompare compare(offset);
    for (const std::string& path : refused) {
      SCOPED_TRACE(path);
      try {
        compare.SetFileName1(path);
        ADD_FAILURE() << "accepted";
      } catch (const MissingFileError& error) {
        EXPECT_EQ(error.what(), path + text);
      }
      EXPECT_THROW(compare.SetFileName2(path), MissingFileError);
    }
  }
}

TEST_F(FileCompareTest, RefusedNameLeavesThePreviousOneInUse) {
  WriteBytes(dir_ / "a.jpg", "same");
  WriteBytes(dir_ / "b.jpg", "same");
  WriteBytes(dir_ / "c.jpg", "else");
  compare_.SetFileName1(dir_ / "c.jpg");
  compare_.SetFileName2(dir_ / "b.jpg");
  // The unequal answer comes first, so the true one below can only come from a new comparison of
  // a.jpg with b.jpg.
  EXPECT_FALSE(compare_.Compare());

  compare_.SetFileName1(dir_ / "a.jpg");
  EXPECT_THROW(compare_.SetFileName2(dir_ / "gone.jpg"), MissingFileError);
  EXPECT_EQ(compare_.FileName2(), dir_ / "b.jpg");
  EXPECT_TRUE(compare_.Compare());

  EXPECT_THROW(compare_.SetFileName1(dir_.Path()), MissingFileError);
  EXPECT_EQ(compare_.FileName1(), dir_ / "a.jpg");
}

TEST_F(FileCompareTest, UnopenableFileGivesThePlatformOpenError) {
  WriteBytes(dir_ / "a.jpg", "same");
  WriteBytes(dir_ / "b.jpg", "same");
  // A name never set is opened as the empty path.
  compare_.SetFileName2(dir_ / "b.jpg");
  try {
    compare_.Compare();
    ADD_FAILURE() << "compared without a first name";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.what(), platform::OpenErrorText(""));
  }

  // A file removed after its name was taken, whichever of the two it is.
  for (const bool removeFirst : {true, false}) {
    // Both names are taken before the removal, because afterwards the setter would refuse the
    // missing one and Compare would never be reached.
    compare_.SetFileName1(dir_ / "a.jpg");
    compare_.SetFileName2(dir_ / "b.jpg");
    const std::string removed = removeFirst ? dir_ / "a.jpg" : dir_ / "b.jpg";
    ASSERT_EQ(::unlink(removed.c_str()), 0);
    try {
      compare_.Compare();
      ADD_FAILURE() << "compared a removed file";
    } catch (const MissingFileError&) {
      ADD_FAILURE() << "the open error is expected, not the name refusal";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.what(), platform::OpenErrorText(removed));
    }
    // Puts the file back, so that the setters accept both names in the next round.
    WriteBytes(removed, "same");
  }
}

}  // namespace
}  // namespace duplicates
