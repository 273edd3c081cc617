// The in-place reduction of 200 pictures killed 20 times at random moments (see CrashCheck.cpp).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(ReduceCrash, EveryKillLeavesEachPictureWholeOldOrWholeNew) {
  testsupport::TempDir dir;
  const std::string command = std::string(REDUCE_CRASH_CHECK) + " check " + dir.Path() + " 20";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the faults printed above";
}

}  // namespace
