/*
 * Builds picture trees in temporary folders, walks them and compares the exact paths that come
 * back. Two of the walks append to a list the caller owns and can name unreadable folders in a
 * second list; the third reports each match to a callback together with the index of its mask.
 * Results are compared unsorted where the order is part of the rule, and sorted first where the
 * order may depend on the directory listing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/WorkList.h"
#include "platform/VirtualFileSystems.h"
#include "support/DeepTree.h"
#include "support/TempDir.h"

namespace {

using testsupport::DeepTree;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Each level has one subfolder at most, so the order is fixed and needs no sorting. c.jpeg lies at
// the top and still comes last, and d.JPG counts as a .jpg file although its ending is in
// capitals.
TEST(WorkList, JpgFilesOfTheWholeTreeComeBeforeJpegFilesAndAFoldersOwnFilesFirst) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "a");
  WriteBytes(dir / "sub/b.jpg", "b");
  WriteBytes(dir / "sub/deeper/d.JPG", "d");
  WriteBytes(dir / "c.jpeg", "c");
  std::vector<std::string> list;
  app::CollectJpegTree(dir.Path(), list);
  EXPECT_EQ(list, (std::vector<std::string>{dir / "a.jpg", dir / "sub/b.jpg",
                                            dir / "sub/deeper/d.JPG", dir / "c.jpeg"}));
}

// The walk below `dir` with a mount table that names the file system of `dir` itself as `type`:
// then every subfolder lies on a file system of that type.
std::vector<std::string> CollectedWithTheTreeMountedAs(const TempDir& dir, const char* type) {
  // The one mount point in the table is the subfolder `mit blank`. Blanks separate the fields of a
  // mount table, so the blank in the name has to be written as the octal escape \040.
  WriteBytes(dir / "mounts",
             std::string("none ") + dir.Path() + "mit\\040blank " + type + " rw,nosuid 0 0\n");
  platform::SetMountTableForTests(dir / "mounts");
  std::vector<std::string> list;
  app::CollectJpegTree(dir.Path(), list);
  // Set again before returning, so that no later walk works with the table written here.
  platform::SetMountTableForTests("");
  std::sort(list.begin(), list.end());
  return list;
}

TEST(WorkList, NeverEntersTheKernelsVirtualFileSystemsButOtherMounts) {
  TempDir dir;
  WriteBytes(dir / "oben.jpg", "x");
  WriteBytes(dir / "mit blank/unten.jpg", "x");
  for (const char* type : {"proc", "sysfs", "devtmpfs", "cgroup2", "fusectl"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(CollectedWithTheTreeMountedAs(dir, type), std::vector<std::string>{dir / "oben.jpg"});
  }
  // tmpfs against devtmpfs and fuse.sshfs against fusectl share parts of their names but fall on
  // different sides, so comparing only a part of the type would fail one of the two loops.
  for (const char* type : {"ext4", "tmpfs", "nfs4", "fuse.sshfs"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(CollectedWithTheTreeMountedAs(dir, type),
              (std::vector<std::string>{dir / "mit blank/unten.jpg", dir / "oben.jpg"}));
  }
}

TEST(WorkList, TakesHiddenFilesButNeitherHiddenFoldersNorLinks) {
  TempDir dir;
  WriteBytes(dir / "sub/.versteckt.jpg", "hidden file");
  WriteBytes(dir / ".hidden/in-hidden.jpg", "x");
  WriteBytes(dir / ".thumbnails/in-dot.jpg", "x");
  WriteBytes(dir / "kept.jpg", "x");
  WriteBytes(dir / "kept.jpgx", "not a match");
  WriteBytes(dir / "folder.jpg/inside.jpg", "a folder named like a file is entered, not taken");
  // Points back at the tree itself: a walk that followed it would list the same pictures again
  // below loop/.
  ASSERT_EQ(symlink(dir.Path().c_str(), (dir / "loop").c_str()), 0);
  ASSERT_EQ(symlink((dir / "kept.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  std::vector<std::string> list;
  app::CollectJpegTree(dir.Path(), list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{dir / "folder.jpg/inside.jpg", dir / "kept.jpg",
                                            dir / "sub/.versteckt.jpg"}));
}

TEST(WorkList, AFolderThatIsGoneAddsNothingAndIsNotReported) {
  // The entry put in beforehand shows that collecting appends to the list and does not clear it.
  std::vector<std::string> list{"/kept/entry.jpg"};
  std::vector<std::string> notRead;
  app::CollectFilesRecursive("/no/such/folder/*.jpg", list, &notRead);
  EXPECT_EQ(list, std::vector<std::string>{"/kept/entry.jpg"});
  // A missing folder stays out of this list, while a folder that exists but cannot be listed is
  // put into it.
  EXPECT_TRUE(notRead.empty());
}

}  // namespace

namespace {

TEST(WorkList, CollectsOneMaskOfATree) {
  TempDir dir;
  WriteBytes(dir / "a.jpeg", "a");
  WriteBytes(dir / "a.jpg", "not this mask");
  WriteBytes(dir / "sub/b.JPEG", "b");
  std::vector<std::string> list;
  app::CollectFilesRecursive(dir / "*.jpeg", list);
  EXPECT_EQ(list, (std::vector<std::string>{dir / "a.jpeg", dir / "sub/b.JPEG"}));
}

}  // namespace

namespace {

using Paths = std::vector<std::string>;

TEST(WorkList, ADeepTreeGivesEveryPictureAPathReachesAndNamesWhereTheWalkStopped) {
  TempDir dir;
  DeepTree tree(dir.Path(), "d", 3000);
  const int deepest = tree.DeepestOpenable();
  // Linux limits a path to 4096 bytes and each level adds the two bytes of "d/", so a little over
  // 2000 levels can be opened. The bounds make sure that level 1000 is within reach and level 2500
  // is not.
  ASSERT_GT(deepest, 1000);
  ASSERT_LT(deepest, 2500);
  tree.WriteAt(1, "a.jpg", "a");
  tree.WriteAt(1000, "b.jpg", "b");
  // Three levels up leave six more bytes than the deepest folder has, enough for the five of
  // "c.jpg".
  tree.WriteAt(deepest - 3, "c.jpg", "c");
  // The deepest folder can be listed, but no name fits behind its path.
  tree.WriteAt(deepest, "e.jpg", "e");
  tree.WriteAt(2500, "f.jpg", "f");
  tree.WriteAt(3000, "g.jpeg", "g");
  WriteBytes(dir / "h.jpeg", "h");
  Paths list;
  Paths notRead;
  app::CollectJpegTree(dir.Path(), list, &notRead);
  EXPECT_EQ(list, (Paths{tree.Folder(1) + "a.jpg", tree.Folder(1000) + "b.jpg",
                         tree.Folder(deepest - 3) + "c.jpg", dir / "h.jpeg"}));
  // The walk stops at these two folders and names each once, although two endings are collected.
  // Levels 2500 and 3000 are not named, because the walk never gets that far.
  EXPECT_EQ(notRead, (Paths{tree.Folder(deepest), tree.Folder(deepest + 1)}));
}

TEST(WorkList, AFolderWithoutReadPermissionIsReportedAndTheRestCollected) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  WriteBytes(dir / "gesperrt/versteckt.jpg", "x");
  WriteBytes(dir / "offen/da.jpg", "x");
  // Mode 0300 keeps write and search permission but takes away read, so the folder can be entered
  // but its names cannot be listed.
  ASSERT_EQ(chmod((dir / "gesperrt").c_str(), 0300), 0);
  Paths list;
  Paths notRead;
  app::CollectJpegTree(dir.Path(), list, &notRead);
  EXPECT_EQ(list, Paths{dir / "offen/da.jpg"});
  EXPECT_EQ(notRead, Paths{dir / "gesperrt/"});
}

}  // namespace

namespace {

using Visits = std::vector<std::pair<std::string, std::size_t>>;

// The walk every collection is written on: a name matching several masks is told once for each,
// in the order of the masks, and the options choose the folders entered.
TEST(WalkFiles, TellsEachMatchWithItsMaskInTheFoldersTheOptionsEnter) {
  TempDir dir;
  WriteBytes(dir / "x.jpg", "x");
  WriteBytes(dir / "sub/y.jpeg", "y");
  WriteBytes(dir / ".versteckt/z.jpg", "z");
  WriteBytes(dir / "sub/kein.png", "no mask takes it");
  // x.jpg matches both masks and is expected with 0 and 1; y.jpeg matches only the second and is
  // expected with 1.
  const std::array<std::string, 2> masks{"*.jpg", "*.j*"};
  struct Case {
    app::WalkOptions options;
    Visits expected;
  };
  // In the second case hidden folders are allowed but subfolders are not, and .versteckt stays
  // out: the hidden option widens the walk into subfolders and does not start one by itself.
  const Case cases[] = {
      {{true, false, nullptr}, {{dir / "x.jpg", 0}, {dir / "x.jpg", 1}, {dir / "sub/y.jpeg", 1}}},
      {{false, true, nullptr}, {{dir / "x.jpg", 0}, {dir / "x.jpg", 1}}},
      {{true, true, nullptr},
       {{dir / ".versteckt/z.jpg", 0},
        {dir / ".versteckt/z.jpg", 1},
        {dir / "sub/y.jpeg", 1},
        {dir / "x.jpg", 0},
        {dir / "x.jpg", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options.intoSubfolders << c.options.intoHiddenFolders);
    Visits visits;
    app::WalkFiles(dir.Path(), masks, c.options,
                   [&visits](std::string_view path, std::size_t mask) {
                     // The path arrives as a view, so it is copied into a string that outlasts the
                     // call.
                     visits.emplace_back(std::string(path), mask);
                   });
    // The order of the sibling folders is the listing's.
    if (c.options.intoHiddenFolders) std::sort(visits.begin(), visits.end());
    EXPECT_EQ(visits, c.expected);
  }
}

}  // namespace
