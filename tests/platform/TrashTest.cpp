/*
 * Moves real files to the trash and then looks for them there by their old path and content. A
 * file in the home file system must arrive in the home trash, and one on another mounted file
 * system in a trash folder at the top of that mount. A missing file, or a mount without a trash,
 * must give a failure with a reason and leave no entry. The two fixtures mount file systems of
 * their own and skip their tests where that is not possible.
 */
#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include <string>

#include "support/TempDir.h"
#include "support/TrashHome.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::TrashHome;
using testsupport::WriteBytes;

// Bound during static initialization, so TrashHome::Get() has run before the first test moves a
// file.
const TrashHome& kTrash = TrashHome::Get();

TEST(MoveToTrash, PutsFilesIntoTheHomeTrashWithInfoNamingTheirOldPaths) {
  TempDir pictures;
  // Two files share the name a.jpg, so the trash has to keep them apart; the blanks, the percent
  // sign and the bytes outside ASCII test how the old path is written down and read back.
  const std::map<std::string, std::string> files = {
      {pictures / "a.jpg", "first"},
      {pictures / "sub/a.jpg", "same name, other folder"},
      {pictures / "blank and 100%.jpeg", "odd name"},
      {pictures / "Fl\xC3\xBC\x67\x65l.jpg", "umlaut"},
      {pictures / "raw\xFF.jpg", "not UTF-8"}};
  for (const auto& [path, bytes] : files) WriteBytes(path, bytes);
  for (const auto& [path, bytes] : files) {
    std::string error;
    EXPECT_TRUE(platform::MoveToTrash(path, &error)) << path << ": " << error;
    EXPECT_FALSE(Exists(path)) << path;
  }
  // Checked after the last move, so that a file displaced by a later one of the same name would be
  // noticed.
  for (const auto& [path, bytes] : files) EXPECT_TRUE(kTrash.Holds(path, bytes)) << path;
}

TEST(MoveToTrash, AMissingFileIsAFailureWithItsReason) {
  TempDir pictures;
  std::string error;
  EXPECT_FALSE(platform::MoveToTrash(pictures / "gone.jpg", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(kTrash.Holds(pictures / "gone.jpg"));
}

// A memory file system of its own, which GIO counts as internal to the system and gives no trash.
class RefusingMount : public testing::Test {
 protected:
  void SetUp() override {
    if (mount("morvalen-test", mountPoint_.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = true;
  }
  // Runs after a skipped SetUp too, hence the flag. The unmount has to come before the TempDir
  // members are destroyed, as a folder in use as a mount point cannot be removed.
  void TearDown() override {
    if (mounted_) umount(mountPoint_.Path().c_str());
  }

  TempDir mountPoint_;
  bool mounted_ = false;
};

TEST_F(RefusingMount, LeavesTheFileWhereItIs) {
  const std::string path = mountPoint_ / "picture.jpg";
  WriteBytes(path, "keep me");
  std::string error;
  EXPECT_FALSE(platform::MoveToTrash(path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBytes(path), "keep me");
  // Mounting takes root's rights, so the user number in the name of a trash folder here would be
  // 0.
  EXPECT_FALSE(Exists(mountPoint_ / ".Trash-0"));
  EXPECT_FALSE(kTrash.Holds(path));
}

// A file system of its own in a file, mounted through a loop device: its files go into the trash
// folder at its top, named for the user.
class SecondFileSystem : public testing::Test {
 protected:
  void SetUp() override {
    const std::string image = images_ / "disk.img";
    // The steps are joined by &&, so the first failure ends the chain and nothing is left mounted.
    // mkfs.ext4 needs -F to accept an ordinary file in place of a device.
    const std::string make = "truncate -s 8M '" + image + "' && mkfs.ext4 -q -F '" + image +
                             "' && mount -o loop '" + image + "' '" + mountPoint_.Path() + "'";
    if (std::system((make + " 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "cannot mount a file system image here";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount(mountPoint_.Path().c_str());
  }

  TempDir images_;
  TempDir mountPoint_;
  bool mounted_ = false;
};

TEST_F(SecondFileSystem, PutsTheFileIntoTheTrashAtTheTopOfItsMount) {
  const std::string path = mountPoint_ / "sub/picture.jpg";
  WriteBytes(path, "elsewhere");
  std::string error;
  ASSERT_TRUE(platform::MoveToTrash(path, &error)) << error;
  EXPECT_FALSE(Exists(path));
  // The folder carries the number of the user, for example .Trash-0 for root.
  const auto trashed =
      TrashHome::Contents(mountPoint_ / (".Trash-" + std::to_string(getuid()) + "/"));
  ASSERT_EQ(trashed.count(path), 1u);
  EXPECT_EQ(trashed.find(path)->second, "elsewhere");
  EXPECT_FALSE(kTrash.Holds(path));
}

}  // namespace
