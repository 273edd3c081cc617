/*
 * Checks the file layer on real temporary folders: masks, listings, copies and moves that spare an
 * existing target, replacements that swap a file's content as a whole, and batches that stage
 * several replacements and put them in place at a commit. Two switches in the platform layer let
 * the tests break off a write after a number of bytes and make new files with a name from the
 * start. Small guard objects set these switches and put them back. Many tests run both ways and
 * end by listing the folder, because a temporary file left behind is as much a failure as wrong
 * content.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/DeepTree.h"
#include "support/TempDir.h"

namespace {

using testsupport::Exists;
using testsupport::NamesIn;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions, so the result can be compared
  // with a value such as 0640.
  return st.st_mode & 07777;
}

// Hidden entries count as well, which is how a forgotten temporary with a leading dot shows up. A
// folder that cannot be listed counts as 0.
std::size_t EntriesIn(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  return entries.size();
}

// Stops the write fault at the end of a test, whatever happens in it.
struct WriteFault {
  // The tests put this object in a block of its own, so that the fault is off again before they
  // check the files or try once more.
  explicit WriteFault(std::int64_t bytes) { platform::SetWriteFaultAfterForTests(bytes); }
  ~WriteFault() { platform::SetWriteFaultAfterForTests(-1); }
};

// Makes new files as on a file system without unnamed files, until the object ends.
struct NamedFilesOnly {
  // The switch has the opposite sense: turning named files on turns unnamed ones off. The end sets
  // unnamed files on, whatever was set before, so nesting two of these would end the outer one's
  // effect early.
  explicit NamedFilesOnly(bool on) { platform::SetUnnamedFilesForTests(!on); }
  ~NamedFilesOnly() { platform::SetUnnamedFilesForTests(true); }
};

// The first round uses unnamed files and the second named ones.
const bool kBothWays[] = {false, true};

// A star also stands for nothing, so "*.jpg" takes ".jpg", while a question mark needs exactly one
// character. Masks are separated by semicolons, and an empty list matches no name.
TEST(Masks, MatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* masks;
    bool matches;
  } cases[] = {{"a.jpg", "*.jpg", true},
               {"A.JPG", "*.jpg", true},
               {"a.jpgx", "*.jpg", false},
               {"a.jpgx", "*.jpg*;*.jpeg*", true},
               {"b.JPEG", "*.jpg*;*.jpeg*", true},
               {"c.png", "*.jpg*;*.jpeg*", false},
               {".jpg", "*.jpg", true},
               {"x.jpg", "?.jpg", true},
               {"xy.jpg", "?.jpg", false},
               {"Defekt1_a.jpg", "Defekt*.jpg;Defekt*.jpeg", true},
               {"defekt1_a.jpeg", "Defekt*.jpg;Defekt*.jpeg", true},
               {"a.jpg", "", false}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::MatchesMask(c.name, c.masks), c.matches) << c.name << " " << c.masks;
}

TEST(Listing, TellsFilesFoldersAndEverythingElseApart) {
  TempDir dir;
  WriteBytes(dir / "file.jpg", "x");
  WriteBytes(dir / ".hidden.jpg", "x");
  testsupport::MakeFolders(dir / "folder");
  // The link points to a folder and still has to be listed as Other, which shows that the listing
  // judges the link itself and not its target.
  ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "link").c_str()), 0);
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(dir.Path(), entries));
  std::map<std::string, std::pair<platform::EntryKind, bool>> found;
  for (const auto& entry : entries) found[entry.name] = {entry.kind, entry.hidden};
  using platform::EntryKind;
  EXPECT_EQ(found, (std::map<std::string, std::pair<EntryKind, bool>>{
                       {"file.jpg", {EntryKind::File, false}},
                       {".hidden.jpg", {EntryKind::File, true}},
                       {"folder", {EntryKind::Folder, false}},
                       {"link", {EntryKind::Other, false}}}));
  // The vector still holds the four entries from before, so this also shows that a failed listing
  // empties it.
  EXPECT_FALSE(platform::ListFolder(dir / "missing/", entries));
  EXPECT_TRUE(entries.empty());
}

TEST(Copy, NeverTouchesAnExistingTarget) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "source");
  WriteBytes(dir / "b.jpg", "target");
  EXPECT_FALSE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "b.jpg"));
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), "target");
  // Source and target are the same file here. The refusal matters because opening it for writing
  // could empty the source before it is read.
  EXPECT_FALSE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "a.jpg"));
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), "source");
  ASSERT_TRUE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "c.jpg"));
  EXPECT_EQ(ReadBytes(dir / "c.jpg"), "source");
  EXPECT_FALSE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "missing/c.jpg"));
}

TEST(Copy, AFailedWriteNeverShowsAHalfMadeCopyUnderAnyName) {
  for (const bool namedOnly : kBothWays) {
    SCOPED_TRACE(namedOnly ? "named temporary" : "unnamed");
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    const std::string content(300000, 'a');
    WriteBytes(dir / "a.jpg", content);
    chmod((dir / "a.jpg").c_str(), 0640);
    {
      // The fault strikes after 100000 of the 300000 bytes, in the middle of the copy. The block
      // ends it before the same copy is tried again below.
      WriteFault fault(100000);
      EXPECT_FALSE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "b.jpg"));
    }
    // Neither the target's name nor a temporary may be there after the failure.
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.jpg"});

    ASSERT_TRUE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "b.jpg"));
    EXPECT_EQ(ReadBytes(dir / "b.jpg"), content);
    // The copy takes over the mode given to the source above.
    EXPECT_EQ(ModeOf(dir / "b.jpg"), 0640u);
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  }
}

TEST(Move, NeverReplacesAnExistingTarget) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "a");
  WriteBytes(dir / "b.jpg", "b");
  // Both files must keep their content: a refused move may neither replace the target nor lose the
  // source.
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "a.jpg", dir / "b.jpg"));
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), "a");
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), "b");
  ASSERT_TRUE(platform::MoveFileNoReplace(dir / "a.jpg", dir / "c.jpg"));
  EXPECT_FALSE(Exists(dir / "a.jpg"));
  EXPECT_EQ(ReadBytes(dir / "c.jpg"), "a");
  EXPECT_FALSE(platform::MoveFileNoReplace("", dir / "d.jpg"));
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "c.jpg", ""));
}

TEST(Replace, KeepsPermissionsAndLeavesNoTemporaryFile) {
  for (const bool namedOnly : kBothWays) {
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    WriteBytes(dir / "a.jpg", "old content");
    // A mode that differs from the usual one for new files, so that the check below fails if the
    // replacement does not carry it over.
    chmod((dir / "a.jpg").c_str(), 0640);
    platform::ReplaceFileContent(dir / "a.jpg", "new", 3);
    EXPECT_EQ(ReadBytes(dir / "a.jpg"), "new");
    EXPECT_EQ(ModeOf(dir / "a.jpg"), 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
}

TEST(Replace, AFailedWriteLeavesTheOldFileByteForByte) {
  for (const bool namedOnly : kBothWays) {
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    const std::string old(50000, 'o');
    WriteBytes(dir / "a.jpg", old);
    const std::string fresh(40000, 'n');
    {
      // The new content breaks off halfway, after 20000 of 40000 bytes. The old file is longer
      // than the new one and filled with another letter, so a partial overwrite or a changed
      // length would show in the comparison.
      WriteFault fault(20000);
      try {
        platform::ReplaceFileContent(dir / "a.jpg", fresh.data(), fresh.size());
        FAIL() << "no error";
      } catch (const platform::FileError& error) {
        EXPECT_STREQ(error.what(), "Stream-Write-Fehler");
      }
    }
    EXPECT_EQ(ReadBytes(dir / "a.jpg"), old);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
}

TEST(Replace, TakesTheNewContentFromRunsOfTheOldFile) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "0123456789");
  WriteBytes(dir / "b.jpg", "abcdefghij");
  {
    platform::ReadFile a(dir / "a.jpg");
    a.LockExclusive();
    // Pairs are offset and length in the old file, taken in the order given. From "0123456789" the
    // run {7, 3} gives "789" and {0, 2} gives "01", together "78901". Since a later run may lie
    // before an earlier one, the old content has to stay readable until the new one is complete.
    platform::ReplaceFileContent(a, {{7, 3}, {0, 2}});
    platform::ReplacementBatch batch;
    platform::ReadFile b(dir / "b.jpg");
    b.LockExclusive();
    // The same through a batch: one byte at 0 and one at 9 of "abcdefghij" give "aj".
    batch.Stage(b, {{0, 1}, {9, 1}});
    batch.Commit();
  }
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), "78901");
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), "aj");
}

TEST(Replace, NamesOfTheLongestLengthCanBeReplaced) {
  for (const bool namedOnly : kBothWays) {
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    // 251 letters and the 4 of ".jpg" make 255 bytes, the usual limit for a name on Linux. A
    // temporary name made by adding to this one would be too long.
    const std::string name = std::string(251, 'n') + ".jpg";
    WriteBytes(dir / name, "old");
    platform::ReplaceFileContent(dir / name, "new", 3);
    EXPECT_EQ(ReadBytes(dir / name), "new");
    {
      platform::ReplacementBatch batch;
      platform::ReadFile file(dir / name);
      batch.Stage(file, "newer", 5);
      batch.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / name), "newer");
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{name});
  }
}

TEST(Replace, RefusesReadOnlyAndLockedFilesBeforeWritingAnything) {
  TempDir dir;
  WriteBytes(dir / "ro.jpg", "read only");
  testsupport::MakeReadOnly(dir / "ro.jpg");
  EXPECT_TRUE(platform::IsReadOnly(dir / "ro.jpg"));
  try {
    platform::ReplaceFileContent(dir / "ro.jpg", "x", 1);
    FAIL() << "no error";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.what(), platform::OpenErrorText(dir / "ro.jpg"));
  }
  EXPECT_EQ(ReadBytes(dir / "ro.jpg"), "read only");

  WriteBytes(dir / "locked.jpg", "locked");
  // A flock lock belongs to the open file and not to the process, so this second descriptor blocks
  // the replacement just as another program would.
  const int holder = open((dir / "locked.jpg").c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_THROW(platform::ReplaceFileContent(dir / "locked.jpg", "x", 1), platform::FileError);
  // Closing the only descriptor of this open file also gives up its lock.
  close(holder);
  EXPECT_EQ(ReadBytes(dir / "locked.jpg"), "locked");
  // The two files made here and nothing else: both refusals came without a temporary left behind.
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(ReadFile, ReadsAndRefusesWhatIsNoFile) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "0123456789");
  platform::ReadFile file(dir / "a.jpg");
  EXPECT_EQ(file.Size(), 10);
  char buffer[4];
  file.ReadExactlyAt(6, buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Only 2 of the 4 bytes wanted lie between offset 8 and the end at 10. ReadAt reports the short
  // count, while ReadExactlyAt takes the same request as an error.
  EXPECT_EQ(file.ReadAt(8, buffer, 4), 2u);
  EXPECT_THROW(file.ReadExactlyAt(8, buffer, 4), platform::FileError);
  EXPECT_THROW(platform::ReadFile(dir.Path()), platform::FileError);
  EXPECT_THROW(platform::ReadFile(dir / "missing"), platform::FileError);
  // A link put in a listed file's place is not followed.
  ASSERT_EQ(symlink((dir / "a.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  EXPECT_THROW(platform::ReadFile(dir / "link.jpg"), platform::FileError);
}

TEST(ReadFile, OpenedAgainReadsTheOldContentAfterAReplacementAndHoldsNoLock) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "old");
  platform::ReadFile file(dir / "a.jpg");
  file.LockExclusive();
  // The second object is opened before the replacement. It goes on reading the old file, which
  // stays alive through its descriptor although the name now leads to the new content.
  const std::unique_ptr<platform::ReadFile> again = file.OpenAgain();
  ASSERT_TRUE(again);
  platform::ReplaceFileContent(file, "new", 3);
  char buffer[3];
  again->ReadExactlyAt(0, buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "old");
  WriteBytes(dir / "b.jpg", "b");
  std::unique_ptr<platform::ReadFile> bAgain;
  {
    // The block closes the object that took the lock and leaves only the one opened from it. Had
    // the two shared one open file, the lock would live on in bAgain and the third object could
    // not take it.
    platform::ReadFile b(dir / "b.jpg");
    b.LockExclusive();
    bAgain = b.OpenAgain();
    ASSERT_TRUE(bAgain);
  }
  platform::ReadFile third(dir / "b.jpg");
  EXPECT_NO_THROW(third.LockExclusive()) << "the lock came along";
}

TEST(ScratchFile, IsMadeOnceAndNeverTouchedAgain) {
  TempDir dir;
  platform::EnsureFileExists(dir / "s.mrv");
  EXPECT_EQ(ReadBytes(dir / "s.mrv"), "");
  // Content written between the two calls shows that the second one neither empties the file nor
  // makes it anew.
  WriteBytes(dir / "s.mrv", "kept");
  platform::EnsureFileExists(dir / "s.mrv");
  EXPECT_EQ(ReadBytes(dir / "s.mrv"), "kept");
  EXPECT_THROW(platform::EnsureFileExists(dir / "missing/s.mrv"), platform::FileError);
}

// Contents on both sides of the size where the file is emptied first, each after a longer and a
// shorter one, from a source with and one without a hole.
TEST(InPlaceFile, HoldsExactlyTheRunsWhateverItHeldBefore) {
  const std::size_t kMiB = 1024 * 1024;
  TempDir dir;
  std::string dense(5 * kMiB, '\0');
  // The pattern repeats after 23 bytes, which does not divide a MiB, so a run taken from the wrong
  // offset shows. The byte at 1 MiB is 'g', since 1048576 leaves 6 when divided by 23, while the
  // byte at 0 is 'a'.
  for (std::size_t i = 0; i < dense.size(); ++i) dense[i] = static_cast<char>('a' + i % 23);
  WriteBytes(dir / "dense", dense);
  const std::string sparseTail = "after the hole";
  {
    const int fd = open((dir / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writing first at 4 MiB leaves everything before it unwritten. The file is then 4 MiB and 14
    // bytes long, the text being 14 bytes, and its first part reads as zeros.
    ASSERT_EQ(pwrite(fd, sparseTail.data(), sparseTail.size(), 4 * kMiB),
              static_cast<ssize_t>(sparseTail.size()));
    close(fd);
  }
  const std::string sparse = ReadBytes(dir / "sparse");
  platform::InPlaceFile scratch(dir / "s.mrv");
  const struct {
    const char* source;
    // A reference, so the rows point to the two large strings and do not copy them.
    const std::string& bytes;
    std::int64_t offset, length;
  } steps[] = {
      {"dense", dense, 0, 3 * kMiB},
      {"dense", dense, kMiB, 2 * kMiB},
      {"dense", dense, 7, 10},
      {"dense", dense, 0, 5 * kMiB},
      {"sparse", sparse, 0, 4 * kMiB + 14},
      {"dense", dense, 3, 2 * kMiB},
      {"sparse", sparse, kMiB, 3 * kMiB + 14},
  };
  // One scratch file goes through all the steps, so each step meets what the one before left. The
  // third shrinks it from 2 MiB to 10 bytes, where a tail that was not cut off would show. The
  // fifth puts zeros from a hole over letters, so skipping the hole without clearing the old bytes
  // would show too.
  for (const auto& step : steps) {
    scratch.Hold(platform::ReadFile(dir / step.source), {{step.offset, step.length}});
    EXPECT_EQ(ReadBytes(dir / "s.mrv"), step.bytes.substr(static_cast<std::size_t>(step.offset),
                                                          static_cast<std::size_t>(step.length)))
        << step.source << " " << step.offset << "+" << step.length;
  }
}

// By plain byte values capitals come before small letters, so "Birne" would precede "apfel" and
// "Zebra" would precede "affe". In the last pair the folders count as equal and the file names
// decide.
TEST(TextOrder, IgnoresCase) {
  EXPECT_LT(platform::CompareTextIgnoringCase("apfel", "Birne"), 0);
  EXPECT_GT(platform::CompareTextIgnoringCase("Zebra", "affe"), 0);
  EXPECT_LT(platform::CompareTextIgnoringCase("/b/a.jpg", "/B/b.jpg"), 0);
}

TEST(Roots, BeginWithTheRootOfTheFileTree) {
  const auto roots = platform::FileSystemRoots();
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots.front(), "/");
  // The slash at the end lets a name be added directly to a root.
  for (const auto& root : roots) EXPECT_EQ(root.back(), '/') << root;
}

}  // namespace

namespace {

TEST(ReplacementBatch, FilesKeepTheirOldContentUntilTheCommit) {
  for (const bool namedOnly : kBothWays) {
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    WriteBytes(dir / "a.jpg", "old a");
    WriteBytes(dir / "sub/b.jpg", "old b");
    // An unusual mode, which a new file would hardly get by itself, so the check after the commit
    // shows that it was carried over.
    chmod((dir / "a.jpg").c_str(), 0604);
    {
      platform::ReplacementBatch batch;
      platform::ReadFile a(dir / "a.jpg");
      a.LockExclusive();
      batch.Stage(a, "new a", 5);
      platform::ReadFile b(dir / "sub/b.jpg");
      b.LockExclusive();
      batch.Stage(b, "new b!", 6);
      EXPECT_TRUE(batch.Holds(dir / "a.jpg"));
      EXPECT_FALSE(batch.Holds(dir / "c.jpg"));
      // Both files are staged by now, but readers must still find the old content until the
      // commit.
      EXPECT_EQ(ReadBytes(dir / "a.jpg"), "old a");
      EXPECT_EQ(ReadBytes(dir / "sub/b.jpg"), "old b");
      batch.Commit();
      EXPECT_EQ(batch.Count(), 0u);
    }
    EXPECT_EQ(ReadBytes(dir / "a.jpg"), "new a");
    EXPECT_EQ(ReadBytes(dir / "sub/b.jpg"), "new b!");
    EXPECT_EQ(ModeOf(dir / "a.jpg"), 0604u);
    // The two entries are a.jpg and the folder sub. Temporaries could be left in either folder, so
    // both are counted.
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
    EXPECT_EQ(EntriesIn(dir / "sub/"), 1u);
  }
}

// The count includes the descriptor that reads this very folder, so it is of use only when
// compared with another count taken the same way.
std::size_t OpenDescriptors() { return NamesIn("/proc/self/fd/").size(); }

// Stages `text` as the new content of the file at `path`, opened and locked as a run does.
void StageLocked(platform::ReplacementBatch& batch, const std::string& path,
                 const std::string& text) {
  // The object ends when this function returns. The lock outlasts it because the batch keeps it
  // until the commit, as a later test checks.
  platform::ReadFile file(path);
  file.LockExclusive();
  batch.Stage(file, text.data(), text.size());
}

TEST(ReplacementBatch, ACommitInTheBackgroundIsDoneByTheNextCommit) {
  for (const bool namedOnly : kBothWays) {
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    WriteBytes(dir / "a.jpg", "old a");
    WriteBytes(dir / "b.jpg", "old b");
    // Taken before the batch exists, as the number to which the descriptors must return once it
    // has ended.
    const std::size_t descriptors = OpenDescriptors();
    {
      platform::ReplacementBatch batch;
      StageLocked(batch, dir / "a.jpg", "new a");
      batch.CommitInBackground();
      // The batch counts as empty at once and can take new files, yet it still holds a.jpg until a
      // later commit has seen the background one through.
      EXPECT_EQ(batch.Count(), 0u);
      EXPECT_TRUE(batch.Holds(dir / "a.jpg"));
      StageLocked(batch, dir / "b.jpg", "new b");
      // This finishes both the background commit and the file staged since, so both contents can
      // be read afterwards without waiting.
      batch.Commit();
      EXPECT_FALSE(batch.Holds(dir / "a.jpg"));
      EXPECT_EQ(ReadBytes(dir / "a.jpg"), "new a");
      EXPECT_EQ(ReadBytes(dir / "b.jpg"), "new b");
    }
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // The old files' descriptors, closed on the batch's own thread, are all closed by its end.
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

TEST(ReplacementBatch, AFailedCommitInTheBackgroundIsThrownByTheNextAndDropsWhatCameSince) {
  for (const bool namedOnly : kBothWays) {
    NamedFilesOnly named(namedOnly);
    TempDir dir;
    WriteBytes(dir / "gone/a.jpg", "old a");
    WriteBytes(dir / "b.jpg", "old b");
    platform::ReplacementBatch batch;
    StageLocked(batch, dir / "gone/a.jpg", "new a");
    // The folder moves away under the staged file, so that it cannot take its place.
    ASSERT_EQ(::rename((dir / "gone").c_str(), (dir / "moved").c_str()), 0);
    // The failure is not reported here. It is kept for the next commit, which throws it and also
    // gives up b.jpg, although nothing is wrong with that file.
    batch.CommitInBackground();
    StageLocked(batch, dir / "b.jpg", "new b");
    try {
      batch.Commit();
      FAIL() << "no error";
    } catch (const platform::FileError& error) {
      EXPECT_STREQ(error.what(), platform::kStreamWriteError);
    }
    EXPECT_EQ(batch.Count(), 0u);
    EXPECT_EQ(ReadBytes(dir / "moved/a.jpg"), "old a");
    EXPECT_EQ(ReadBytes(dir / "b.jpg"), "old b");
    // Under its new name the folder is still there, and the failed commit must not have made
    // "gone" again.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"b.jpg", "moved"}));
    // A named temporary stays behind in the moved folder, for the next batch there to remove.
    if (!namedOnly) {
      EXPECT_EQ(NamesIn(dir / "moved/"), std::vector<std::string>{"a.jpg"});
    }
  }
}

TEST(ReplacementBatch, WhatIsNotCommittedLeavesTheOldFilesAndNoTrace) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "old a");
  {
    platform::ReplacementBatch batch;
    platform::ReadFile a(dir / "a.jpg");
    // Staged but not committed: the batch ends with the block and has to take its new content
    // along.
    batch.Stage(a, "new a", 5);
  }
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), "old a");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// Stages new contents for the files in a child process that then dies without a commit, as a
// killed program would.
void StageAndDie(const std::vector<std::string>& paths) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit below, so neither the batch's destructor nor the test program's
  // own ending runs in it. With a normal end the batch could tidy up, and nothing would be learnt
  // about a kill.
  if (child == 0) {
    platform::ReplacementBatch batch;
    for (const auto& path : paths) {
      platform::ReadFile file(path);
      file.LockExclusive();
      batch.Stage(file, "new", 3);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exception in the child would end it by a signal or another exit code and be noticed here. A
  // failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ReplacementBatch, AKillBeforeTheCommitLeavesNoTrace) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "old a");
  WriteBytes(dir / "b.jpg", "old b");
  // The files are unnamed here, as the switch is not set, so the system drops them together with
  // the dead process's descriptors.
  StageAndDie({dir / "a.jpg", dir / "b.jpg"});
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), "old a");
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), "old b");
}

TEST(ReplacementBatch, TheNextBatchRemovesNamedLeftoversOfAKillAndNothingElse) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "old a");
  {
    // Named files are needed only while the child stages, since an unnamed one would leave nothing
    // to find.
    NamedFilesOnly named(true);
    StageAndDie({dir / "a.jpg"});
  }
  std::vector<std::string> names = NamesIn(dir.Path());
  ASSERT_EQ(names.size(), 2u);
  // The leftover comes first in the sorted names because a dot sorts before the letter a.
  EXPECT_TRUE(platform::IsTemporaryName(names[0])) << names[0];
  // Near misses that must stay: another prefix, five characters after ".~mrv" where six are
  // expected, seven of them, a dash among them, and no leading dot. The folder made below has a
  // fitting name and must stay because it is no file.
  const std::vector<std::string> others = {".~a.jpg.AbC123", ".~mrvAbC12", ".~mrvAbC1234",
                                           ".~mrvAb-123", "~mrvAbC123"};
  for (const auto& other : others) WriteBytes(dir / other, "not ours");
  testsupport::MakeFolders(dir / ".~mrvXyZ789");

  platform::ReplacementBatch batch;
  batch.TidyFolderOnce(dir.Path());
  names = NamesIn(dir.Path());
  // What should remain is everything but the leftover: the five near misses, the folder and the
  // old file.
  std::vector<std::string> expected = others;
  expected.push_back(".~mrvXyZ789");
  expected.push_back("a.jpg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), "old a");
}

TEST(ReplacementBatch, KeepsTheCallersLockUntilTheCommit) {
  TempDir dir;
  WriteBytes(dir / "a.jpg", "old a");
  platform::ReplacementBatch batch;
  StageLocked(batch, dir / "a.jpg", "new a");
  // Opened anew, so it asks for a lock of its own. The refusal shows that the batch still holds
  // the first one, although the object that took it is gone.
  platform::ReadFile again(dir / "a.jpg");
  EXPECT_THROW(again.LockExclusive(), platform::FileError);
  batch.Commit();
}

// A missing folder and a path that runs through a file both count as Missing. One level below the
// deepest folder that can be opened, the folder exists but its path is too long, which must be
// told apart as Unreadable.
TEST(ListFolderEntries, TellsAFolderThatIsGoneFromOneThatCannotBeRead) {
  TempDir dir;
  WriteBytes(dir / "da/bild.jpg", "x");
  testsupport::DeepTree tree(dir.Path(), "d", 2200);
  const int deepest = tree.DeepestOpenable();
  struct Case {
    std::string folder;
    platform::Listing listing;
    std::size_t entries;
  };
  const std::vector<Case> cases{
      {dir / "da/", platform::Listing::Listed, 1},
      {dir / "fehlt/", platform::Listing::Missing, 0},
      {dir / "da/bild.jpg/", platform::Listing::Missing, 0},
      {tree.Folder(deepest), platform::Listing::Listed, 1},
      {tree.Folder(deepest + 1), platform::Listing::Unreadable, 0},
  };
  for (const Case& c : cases) {
    // The deep paths are very long, so the trace shows only their first 60 characters.
    SCOPED_TRACE(c.folder.substr(0, 60));
    // The vector starts with a stale entry, so the count below also proves that it is cleared when
    // the listing fails.
    std::vector<platform::FolderEntry> entries{{"stale", platform::EntryKind::File, false}};
    EXPECT_EQ(platform::ListFolderEntries(c.folder, entries), c.listing);
    EXPECT_EQ(entries.size(), c.entries);
    // Only the last row's path is over the limit. The missing ones fit, so the length check says
    // nothing about whether a folder exists.
    EXPECT_EQ(platform::FitsPathLimit(c.folder), c.folder != tree.Folder(deepest + 1));
  }
}

}  // namespace
