// The reduction run over 200 pictures killed 20 times at random moments, in place and making
// copies (see CrashCheck.cpp).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

void Check(const std::string& mode) {
  testsupport::TempDir dir;
  const std::string command =
      std::string(REDUCE_CRASH_CHECK) + " " + mode + " " + dir.Path() + " 20";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the faults printed above";
}

TEST(ReduceCrash, EveryKillLeavesEachPictureWholeOldOrWholeNew) { Check("check"); }

TEST(ReduceCrash, EveryKillOfACopyRunLeavesOnlyWholeReducedCopies) { Check("check-copies"); }

}  // namespace
