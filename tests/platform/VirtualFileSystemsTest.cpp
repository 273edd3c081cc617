/*
 * Checks which file system types count as the kernel's own, first by type name alone and then by
 * asking about folders of the running system.
 */
#include "platform/VirtualFileSystems.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace {

// tmpfs is among the types that must not count: it lives in memory too, but holds users' files.
TEST(VirtualFileSystems, KnowsTheKernelsOwnAndNothingElse) {
  for (const char* type :
       {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "debugfs", "tracefs",
        "securityfs", "pstore", "bpf", "mqueue", "configfs", "fusectl"})
    EXPECT_TRUE(platform::IsVirtualFileSystemType(type)) << type;
  for (const char* type : {"ext4", "tmpfs", "btrfs", "vfat", "fuse", "overlay", "nfs", ""})
    EXPECT_FALSE(platform::IsVirtualFileSystemType(type)) << type;
}

TEST(VirtualFileSystems, TheSystemsOwnTableNamesProcButNotTheTemporaryFolder) {
  if (!platform::IsFolder("/proc/self/")) GTEST_SKIP() << "no /proc on this system";
  const platform::VirtualFileSystems virtualFileSystems;
  EXPECT_TRUE(virtualFileSystems.Holds("/proc/"));
  EXPECT_TRUE(virtualFileSystems.Holds("/proc/self/"));
  const testsupport::TempDir dir;
  EXPECT_FALSE(virtualFileSystems.Holds(dir.Path()));
  // A path that does not exist is answered like the folder around it.
  EXPECT_FALSE(virtualFileSystems.Holds(dir / "missing/"));
}

}  // namespace
