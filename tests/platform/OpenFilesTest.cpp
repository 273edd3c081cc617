// The room for open files a run of the duplicate search makes before it opens a large group, and
// how it tells a file in memory from one it would wait for.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FileSystem.h"
#include "platform/ListedFile.h"
#include "support/TempDir.h"

namespace {

// How many descriptors the system's table of this process has room for.
std::size_t TableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
  }
  return 0;
}

std::size_t OpenDescriptors() {
  const std::filesystem::directory_iterator fds("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

TEST(ReserveOpenFiles, GrowsTheTableWithinTheLimitAndLeavesNothingOpen) {
  const platform::RaisedOpenFileLimit raised;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur <= 5000) GTEST_SKIP() << "the limit of open files is too low";
  const std::size_t open = OpenDescriptors();
  platform::ReserveOpenFiles(5000);
  EXPECT_GE(TableSize(), 5000u);
  EXPECT_EQ(OpenDescriptors(), open);
  // Far beyond the limit the table grows to the limit and no further.
  platform::ReserveOpenFiles(static_cast<std::size_t>(limit.rlim_cur) * 4);
  EXPECT_GE(TableSize(), 5000u);
  EXPECT_LE(TableSize(), 2 * static_cast<std::size_t>(limit.rlim_cur));
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST(ListedFile, ReadsWhatIsInMemoryWithoutWaitingAndNothingPastItsEnd) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "morvalen-in-memory-test.jpg";
  const std::string content(3000, 'x');
  std::ofstream(path, std::ios::binary) << content;
  platform::ListedFile file;
  ASSERT_EQ(file.Open(path.c_str()), platform::ListedFile::Opening::Opened);
  // Just written, the bytes are still in the page cache.
  std::string read(content.size(), '\0');
  EXPECT_TRUE(file.InMemory(0, read.data(), read.size()));
  EXPECT_EQ(read, content);
  char past[16];
  EXPECT_FALSE(file.InMemory(2990, past, sizeof past));
  file.Close();
  std::filesystem::remove(path);
}

// A folder its listing holds finds its files by their names wherever it goes, so it has to tell
// when its path no longer names it: moved away, or another folder put there.
TEST(ListedFolder, FindsItsFilesByNameAndTellsWhenItsPathNamesItNoLonger) {
  const testsupport::TempDir dir;
  testsupport::WriteBytes(dir / "in/a.jpg", "abc");
  const std::string path = dir / "in/a.jpg";
  const platform::ReadPermission permission = platform::ReadPermission::OfThisProcess();
  const std::size_t open = OpenDescriptors();
  {
    platform::ListedFolder folder;
    std::vector<platform::FolderEntry> entries;
    ASSERT_EQ(platform::ListFolderEntries(dir / "in/", entries, &folder),
              platform::Listing::Listed);
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_EQ(OpenDescriptors(), open + 1);
    EXPECT_TRUE(folder.StillAtItsPath());
    const auto listed = platform::ReadableFileSize(path.c_str(), permission, &folder);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size, 3);

    ASSERT_EQ(std::rename((dir / "in").c_str(), (dir / "moved").c_str()), 0);
    EXPECT_FALSE(folder.StillAtItsPath());
    platform::ListedFile file;
    EXPECT_EQ(file.Open(path.c_str(), &folder), platform::ListedFile::Opening::Opened);
    EXPECT_EQ(file.Open(path.c_str()), platform::ListedFile::Opening::Failed);
    testsupport::WriteBytes(path, "abc");
    EXPECT_FALSE(folder.StillAtItsPath());
  }
  EXPECT_EQ(OpenDescriptors(), open);
}

}  // namespace
