// The room for open files a run of the duplicate search makes before it opens a large group.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ListedFile.h"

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

}  // namespace
