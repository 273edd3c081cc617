/*
 * Checks RemoveEmptyFolders on small trees built in temporary folders, mostly by looking at what
 * still exists afterwards. The rules covered are that folders go from the innermost outwards, that
 * the start folder stays, and that any entry other than a removable folder keeps its folder and
 * those above it. The tests with Outcome use the form that takes an EmptyFolderRemoval, whose
 * callbacks list removed and unread folders, and run it as a dry run first and then for real.
 */
#include "folders/EmptyFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/VirtualFileSystems.h"
#include "support/DeepTree.h"
#include "support/TempDir.h"

namespace folders {
namespace {

using testsupport::DeepTree;
using testsupport::Exists;
using testsupport::MakeFolders;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Paths are relative to dir. Naming the topmost removed folder is enough, since nothing below it
// can outlive it.
void ExpectPresence(const TempDir& dir, const std::vector<std::string>& kept,
                    const std::vector<std::string>& removed) {
  for (const std::string& path : kept) EXPECT_TRUE(Exists(dir / path)) << path << " was removed";
  for (const std::string& path : removed) EXPECT_FALSE(Exists(dir / path)) << path << " stayed";
}

TEST(EmptyFoldersTest, NestedChainGoesButTheStartFolderStays) {
  TempDir dir;
  MakeFolders(dir / "start/a/b/c");
  std::string start = dir / "start";  // without the separator: it is added
  RemoveEmptyFolders(start);
  ExpectPresence(dir, {"start/"}, {"start/a/"});
}

TEST(EmptyFoldersTest, NothingOnAVirtualFileSystemIsEnteredOrRemoved) {
  TempDir dir;
  MakeFolders(dir / "start/cgroup/leer");
  // The table names the tree's own file system virtual, so every folder below the start is.
  WriteBytes(dir / "mounts", "cgroup2 " + dir / "start/cgroup cgroup2 rw 0 0\n");
  // The division binds before the plus, so the line written above reads "cgroup2", the full path
  // of start/cgroup, then the type and options.
  platform::SetMountTableForTests(dir / "mounts");
  RemoveEmptyFolders(dir / "start/");
  // The table is set for the whole process, not for one call, so it is put back before anything
  // else runs.
  platform::SetMountTableForTests("");
  ExpectPresence(dir, {"start/cgroup/leer/"}, {});

  // The same tree without the test table: now the folders go, which shows that the table alone had
  // kept them.
  RemoveEmptyFolders(dir / "start/");
  ExpectPresence(dir, {"start/"}, {"start/cgroup/"});
}

TEST(EmptyFoldersTest, FoldersThatBecomeEmptyGoAndTheRestStays) {
  TempDir dir;
  MakeFolders(dir / "x/z/deeper");
  WriteBytes(dir / "x/y/picture.jpg", "data");
  MakeFolders(dir / "w/v");
  MakeFolders(dir / "u");
  // w holds only v and becomes empty once v is gone, so it goes too; x loses z but keeps y with
  // the picture.
  RemoveEmptyFolders(dir.Path());
  ExpectPresence(dir, {"x/y/picture.jpg"}, {"x/z/", "w/", "u/"});
}

TEST(EmptyFoldersTest, StartFolderStaysEvenWhenEmpty) {
  TempDir dir;
  MakeFolders(dir / "empty");
  RemoveEmptyFolders(dir / "empty/");
  ExpectPresence(dir, {"empty/"}, {});
}

TEST(EmptyFoldersTest, FolderWithAnyEntryButEmptyFoldersStays) {
  struct Case {
    const char* name;
    // Receives dir.Path(), to which the names are appended directly, so that path ends with a
    // separator.
    std::function<void(const std::string& folder)> fill;
    std::vector<std::string> kept;  // below the case's folder
  };
  const std::vector<Case> cases = {
      {"plain file", [](const std::string& f) { WriteBytes(f + "a/b/file.txt", ""); }, {"a/b/"}},
      {"hidden file", [](const std::string& f) { WriteBytes(f + "a/.hidden", "x"); }, {"a/"}},
      {"read-only file",
       [](const std::string& f) {
         WriteBytes(f + "a/locked.jpg", "x");
         testsupport::MakeReadOnly(f + "a/locked.jpg");
       },
       {"a/locked.jpg"}},
      // The hidden subfolder is not looked into, so its own empty folder stays too.
      {"hidden subfolder",
       [](const std::string& f) { MakeFolders(f + "a/.hidden/empty"); },
       {"a/.hidden/empty/"}},
      {"dot folder", [](const std::string& f) { MakeFolders(f + ".cache"); }, {".cache/"}},
      {"link to a file",
       [](const std::string& f) {
         WriteBytes(f + "target.jpg", "x");
         MakeFolders(f + "a");
         // ASSERT_EQ needs a function returning void and on failure leaves only this lambda; the
         // case's checks still run.
         ASSERT_EQ(::symlink((f + "target.jpg").c_str(), (f + "a/link").c_str()), 0);
       },
       {"a/link"}},
      {"dangling link",
       [](const std::string& f) {
         MakeFolders(f + "a");
         ASSERT_EQ(::symlink((f + "nowhere").c_str(), (f + "a/link").c_str()), 0);
       },
       {"a/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.fill(dir.Path());
    // Gives every case an empty branch inside a, so the test also shows that an entry which keeps
    // a folder does not stop the removal of empty folders beside it.
    MakeFolders(dir / "a/empty/inner");
    RemoveEmptyFolders(dir.Path());
    ExpectPresence(dir, c.kept, {"a/empty/"});
  }
}

TEST(EmptyFoldersTest, LinkToAFolderOutsideIsNotFollowed) {
  TempDir outside;
  MakeFolders(outside / "empty/inner");
  TempDir dir;
  MakeFolders(dir / "sub");
  // The link is the only entry in sub, so sub stays only because a link counts as contents.
  ASSERT_EQ(::symlink(outside.Path().c_str(), (dir / "sub/out").c_str()), 0);
  // Points straight at a folder that holds nothing but an empty folder; following it would remove
  // inner outside the tree.
  ASSERT_EQ(::symlink((outside / "empty").c_str(), (dir / "direct").c_str()), 0);
  RemoveEmptyFolders(dir.Path());
  ExpectPresence(outside, {"empty/inner/"}, {});
  ExpectPresence(dir, {"sub/out", "direct"}, {});
}

using Paths = std::vector<std::string>;

// What a removal below the folder lists as removed and as not read.
struct Outcome {
  // Both lists are in the order of the calls, and the tests compare that order too.
  Paths removed;
  Paths notRead;
};

Outcome Remove(const std::string& root, bool dryRun) {
  Outcome outcome;
  EmptyFolderRemoval how;
  // With dryRun set, the same folders are expected in the lists as in a real removal.
  how.dryRun = dryRun;
  how.removed = [&outcome](const std::string& folder) { outcome.removed.push_back(folder); };
  how.notRead = [&outcome](const std::string& folder) { outcome.notRead.push_back(folder); };
  RemoveEmptyFolders(root, how);
  return outcome;
}

TEST(EmptyFoldersTest, AFolderTooDeepToBeListedKeepsItselfAndEveryFolderAbove) {
  TempDir dir;
  DeepTree tree(dir.Path(), "d", 3000);
  tree.WriteAt(2500, "bild.jpg", "x");
  MakeFolders(dir / "leer/auch-leer");
  const int deepest = tree.DeepestOpenable();
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "removal");
    const Outcome outcome = Remove(dir.Path(), dryRun);
    // The inner folder is listed before its parent. In the dry run leer must count as empty
    // although auch-leer is still on disk.
    EXPECT_EQ(outcome.removed, (Paths{dir / "leer/auch-leer/", dir / "leer/"}));
    // Only the first folder beyond the reachable depth is listed; the folders above it are kept
    // but not named.
    EXPECT_EQ(outcome.notRead, Paths{tree.Folder(deepest + 1)});
    EXPECT_TRUE(Exists(tree.Folder(deepest)));
    // Restores the removed folders, so that each pass starts from the same tree in whichever order
    // the passes run.
    MakeFolders(dir / "leer/auch-leer");
  }
}

TEST(EmptyFoldersTest, AFolderWithoutReadPermissionIsReportedAndKeptWithItsParents) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  MakeFolders(dir / "oben/gesperrt");
  MakeFolders(dir / "leer");
  // 0300 gives the owner write and search permission but not read, so the folder cannot be listed.
  // It is in fact empty, but as that cannot be seen, it has to stay together with oben.
  ASSERT_EQ(chmod((dir / "oben/gesperrt").c_str(), 0300), 0);
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "removal");
    const Outcome outcome = Remove(dir.Path(), dryRun);
    EXPECT_EQ(outcome.removed, Paths{dir / "leer/"});
    EXPECT_EQ(outcome.notRead, Paths{dir / "oben/gesperrt/"});
    ExpectPresence(dir, {"oben/gesperrt/"}, {});
    MakeFolders(dir / "leer");
  }
}

}  // namespace
}  // namespace folders
