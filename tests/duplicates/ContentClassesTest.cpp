#include "duplicates/ContentClasses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "duplicates/FileCompare.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace duplicates {
namespace {

using testsupport::TempDir;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A file of `size` zero bytes, but for one byte `mark` at `at` (none when mark is 0); sparse,
// so that large files cost the disk nothing.
void WriteMarked(const std::string& path, off_t size, off_t at, char mark) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  if (mark != 0) {
    ASSERT_EQ(::pwrite(fd, &mark, 1, at), 1);
  }
  ::close(fd);
}

// The group as the run lists it: each member with the size and inode its lstat gives, or those
// of `listedAs` for a member that is no file (any more).
GroupClasses Split(const std::vector<std::string>& paths, const std::string& listedAs = "") {
  std::vector<GroupMember> group;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      EXPECT_EQ(::lstat(listedAs.c_str(), &st), 0) << path;
    }
    group.push_back({path.c_str(), st.st_size, st.st_ino});
  }
  const std::atomic<bool> stop = false;
  return SplitIntoClasses(group, 0, KeptOpenPerReader(1), stop);
}

// Large files whose classes are read side by side: the classes must be those of their bytes,
// numbered by their first members, and no file may stay open.
TEST(ContentClassesTest, LargeFilesReadSideBySide) {
  TempDir dir;
  constexpr off_t kSize = 17 * 1024 * 1024;
  struct File {
    off_t at;
    char mark;
  };
  // Differences in the middle, at the end (the key tells) and right after the first block.
  const std::vector<File> files = {{0, 0},           {9 << 20, 'b'},  {0, 0},
                                   {kSize - 1, 'c'}, {9 << 20, 'b'},  {(1 << 20) + 4096, 'd'},
                                   {0, 0},           {kSize - 1, 'c'}};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
    WriteMarked(paths.back(), kSize, files[i].at, files[i].mark);
  }
  const std::size_t before = OpenDescriptors();
  const GroupClasses classes = Split(paths);
  EXPECT_EQ(classes.classOf, (std::vector<int>{0, 1, 0, 2, 1, 3, 0, 2}));
  EXPECT_EQ(OpenDescriptors(), before);
}

// A single class of a few large files is read by several threads, each through a run of its
// own: members that part in different runs, or in the same run alike, must end in the classes
// of their bytes.
TEST(ContentClassesTest, OneClassOfLargeFilesReadInRunsSideBySide) {
  TempDir dir;
  constexpr off_t kSize = 80 * 1024 * 1024;
  struct File {
    off_t at;
    char mark;
  };
  const std::vector<File> files = {{0, 0}, {30 << 20, 'b'}, {70 << 20, 'c'},
                                   {0, 0}, {30 << 20, 'b'}, {(60 << 20) - 1, 'd'}};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
    WriteMarked(paths.back(), kSize, files[i].at, files[i].mark);
  }
  const std::size_t before = OpenDescriptors();
  const GroupClasses classes = Split(paths);
  EXPECT_EQ(classes.classOf, (std::vector<int>{0, 1, 2, 0, 1, 3}));
  EXPECT_EQ(OpenDescriptors(), before);
}

// With few descriptors allowed, a large group is opened file by file and still split right.
TEST(ContentClassesTest, LargeGroupUnderALowDescriptorLimit) {
  TempDir dir;
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit low = original;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<std::string> paths;
  std::vector<int> expected;
  for (int i = 0; i < 60; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
    // Three classes that part in the middle, far from the key.
    WriteMarked(paths.back(), 300 * 1024, 150 * 1024, static_cast<char>('a' + i % 3));
    expected.push_back(i % 3);
  }
  const GroupClasses classes = Split(paths);
  ::setrlimit(RLIMIT_NOFILE, &original);
  EXPECT_EQ(classes.classOf, expected);
}

TEST(ContentClassesTest, MembersThatCannotBeOpenedGetTheComparersError) {
  TempDir dir;
  testsupport::WriteBytes(dir / "a.jpg", "same");
  testsupport::WriteBytes(dir / "b.jpg", "same");
  testsupport::MakeFolders(dir / "folder.jpg");
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "a.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  const std::vector<std::string> paths = {dir / "a.jpg",    dir / "gone.jpg", dir / "folder.jpg",
                                          dir / "pipe.jpg", dir / "link.jpg", dir / "b.jpg"};
  const GroupClasses classes = Split(paths, dir / "a.jpg");
  EXPECT_EQ(classes.classOf, (std::vector<int>{0, -1, -1, -1, -1, 0}));
  for (std::size_t m : {1, 2, 3, 4}) {
    SCOPED_TRACE(paths[m]);
    ASSERT_TRUE(classes.errors[m]);
    try {
      std::rethrow_exception(classes.errors[m]);
    } catch (const MissingFileError& error) {
      EXPECT_EQ(error.what(), paths[m] + " existiert nicht.");
    }
  }
  EXPECT_FALSE(classes.errors[0]);
}

}  // namespace
}  // namespace duplicates
