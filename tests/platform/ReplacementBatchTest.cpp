// A batch commit replaces only the file it read, and a staged new file never takes the place of
// one: whatever another program does to the path between staging and commit stays done.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace {

using platform::CommitOutcome;
using testsupport::NamesIn;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Every way a batch can make its files: with or without unnamed files, with or without the
// atomic exchange.
struct FileSystemKind {
  // When false, a staged file stands in its folder under a temporary name until the commit; when
  // true, the folder shows nothing of it.
  bool unnamedFiles;
  bool exchange;
};
const FileSystemKind kKinds[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// Makes new files and replacements as on the given kind of file system until the object ends.
struct AsOn {
  // Has to be declared before the batch, so that the batch is both filled and destroyed while the
  // chosen kind still applies.
  explicit AsOn(const FileSystemKind& kind) {
    platform::SetUnnamedFilesForTests(kind.unnamedFiles);
    platform::SetAtomicExchangeForTests(kind.exchange);
  }
  // Switches both abilities on again, so that a pass that ends early in a failed assertion does
  // not pass its kind on to the next test.
  ~AsOn() {
    platform::SetUnnamedFilesForTests(true);
    platform::SetAtomicExchangeForTests(true);
  }
};

// Stops the write fault at the end of a test, whatever happens in it.
struct WriteFault {
  // Lives in a block of its own around the one call that is to fail, so that the commit after it
  // runs without the fault.
  explicit WriteFault(std::int64_t bytes) { platform::SetWriteFaultAfterForTests(bytes); }
  ~WriteFault() { platform::SetWriteFaultAfterForTests(-1); }
};

std::string KindName(const FileSystemKind& kind) {
  return std::string(kind.unnamedFiles ? "unnamed files" : "named temporaries") +
         (kind.exchange ? ", exchange" : ", no exchange");
}

// Uses lstat so that a link counts as a link and not as what it points to. The result is 0 when
// nothing is there, which matches the 0 in Interference::typeAfter.
mode_t TypeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The ReadFile ends with this function, so the commit happens when the caller no longer has the
// file open through it. The lock is taken before staging.
void StageLocked(platform::ReplacementBatch& batch, const std::string& path,
                 const std::string& text) {
  platform::ReadFile file(path);
  file.LockExclusive();
  batch.Stage(file, text.data(), text.size());
}

// One thing another program can do to a path between staging and commit, with the state that must
// still be found there afterwards.
struct Interference {
  std::string description;
  std::function<void(const std::string& path)> act;  // what another program does to the path
  mode_t typeAfter;                                  // 0: nothing is there
  std::string contentAfter;                          // of a regular file left there
};

// Each case stages a.jpg and b.jpg and disturbs only b.jpg. The untouched a.jpg shows that leaving
// one file alone does not keep the rest of the batch from being placed.
TEST(CommitReplacesOnlyWhatItRead, WhateverAnotherProgramDidToThePathStaysDone) {
  const std::vector<Interference> cases{
      {"replaced by rename, as an editor saves",
       [](const std::string& path) {
         // Writing under another name and renaming puts a different file at the path, while the
         // next case keeps the same file and changes its bytes. The commit has to notice both.
         WriteBytes(path + ".saving", "the editor's version");
         ASSERT_EQ(rename((path + ".saving").c_str(), path.c_str()), 0);
       },
       S_IFREG, "the editor's version"},
      {"written in place",
       [](const std::string& path) { WriteBytes(path, "written over in place"); }, S_IFREG,
       "written over in place"},
      {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, 0, ""},
      {"a link put in its place",
       [](const std::string& path) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         // The link points to a name that does not exist, so looking through it would find nothing
         // although the path itself is taken.
         ASSERT_EQ(symlink("elsewhere.jpg", path.c_str()), 0);
       },
       S_IFLNK, ""},
      {"a pipe put in its place",
       [](const std::string& path) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
       },
       S_IFIFO, ""},
  };
  for (const FileSystemKind& kind : kKinds) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Interference& c = cases[i];
      SCOPED_TRACE(KindName(kind) + ": " + testsupport::CaseName(i, c.description));
      // A fresh folder and batch for each of the 4 kinds times 5 cases, 20 passes, so nothing left
      // by one pass can show up in the folder listing of another.
      AsOn asOn(kind);
      TempDir dir;
      WriteBytes(dir / "a.jpg", "old a");
      WriteBytes(dir / "b.jpg", "old b");
      platform::ReplacementBatch batch;
      StageLocked(batch, dir / "a.jpg", "new a");
      StageLocked(batch, dir / "b.jpg", "new b");
      // Comes after both files are staged and before the commit, the gap in which a change must be
      // respected.
      c.act(dir / "b.jpg");
      // A file that was changed meanwhile is an ordinary outcome, reported as LeftAlone, and not
      // an error that is thrown.
      EXPECT_NO_THROW(batch.Commit());

      // The outcomes come in the order of staging, a.jpg first. Taking them empties the list,
      // which the second call below confirms.
      const std::vector<platform::CommittedFile> outcomes = batch.TakeOutcomes();
      ASSERT_EQ(outcomes.size(), 2u);
      EXPECT_EQ(outcomes[0].path, dir / "a.jpg");
      EXPECT_EQ(outcomes[0].outcome, CommitOutcome::Placed);
      EXPECT_EQ(outcomes[1].path, dir / "b.jpg");
      EXPECT_EQ(outcomes[1].outcome, CommitOutcome::LeftAlone);
      EXPECT_TRUE(batch.TakeOutcomes().empty());
      EXPECT_EQ(ReadBytes(dir / "a.jpg"), "new a");
      EXPECT_EQ(TypeOf(dir / "b.jpg"), c.typeAfter);
      if (c.typeAfter == S_IFREG) {
        EXPECT_EQ(ReadBytes(dir / "b.jpg"), c.contentAfter);
      }
      if (c.typeAfter == S_IFLNK) {
        char target[64] = {};
        // readlink writes no terminating zero; the zeroed array and the one byte held back supply
        // it for the comparison.
        ASSERT_GT(readlink((dir / "b.jpg").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ(target, "elsewhere.jpg");
      }
      // Starts with the file that was placed; b.jpg joins it unless the case removed it. Any
      // further name would be a leftover of the batch.
      std::vector<std::string> expected{"a.jpg"};
      if (c.typeAfter != 0) expected.push_back("b.jpg");
      EXPECT_EQ(NamesIn(dir.Path()), expected) << "a temporary was left";
    }
  }
}

TEST(CommitReplacesOnlyWhatItRead, AnUntouchedFileTakesItsNewContentAndPermissions) {
  for (const FileSystemKind& kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    AsOn asOn(kind);
    TempDir dir;
    WriteBytes(dir / "a.jpg", "old a");
    // A mode that a new file does not get by default, so finding it after the commit shows that it
    // was carried over from the old file.
    chmod((dir / "a.jpg").c_str(), 0640);
    platform::ReplacementBatch batch;
    StageLocked(batch, dir / "a.jpg", "new a");
    // Commit may follow a commit in the background: the file is still placed once and gives a
    // single outcome.
    batch.CommitInBackground();
    batch.Commit();
    const std::vector<platform::CommittedFile> outcomes = batch.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, CommitOutcome::Placed);
    EXPECT_EQ(ReadBytes(dir / "a.jpg"), "new a");
    struct stat st;
    ASSERT_EQ(stat((dir / "a.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.jpg"});
  }
}

TEST(ReplacementBatchNewFile, IsNamedOnlyAtTheCommitAndNeverInThePlaceOfAFile) {
  for (const FileSystemKind& kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    AsOn asOn(kind);
    TempDir dir;
    WriteBytes(dir / "original.jpg", "0123456789");
    WriteBytes(dir / "copies/taken.jpg", "the user's file");
    platform::ReadFile original(dir / "original.jpg");
    platform::ReplacementBatch batch;
    // A name already taken and a folder that does not exist are both refused at staging. Neither
    // leaves an outcome, so the commit below reports two files, not four.
    EXPECT_FALSE(batch.StageNewFile(original, {{0, 10}}, dir / "copies/taken.jpg", true));
    EXPECT_FALSE(batch.StageNewFile(original, {{0, 10}}, dir / "missing/new.jpg", true));
    // Each pair is an offset and a length: {0, 3} takes "012" and {7, 3} takes "789" from the ten
    // digits, which makes "012789".
    ASSERT_TRUE(batch.StageNewFile(original, {{0, 3}, {7, 3}}, dir / "copies/cut.jpg", false));
    ASSERT_TRUE(batch.StageNewFile(original, {{0, 10}}, dir / "copies/late.jpg", true));
    EXPECT_TRUE(batch.Holds(dir / "copies/cut.jpg"));
    // Until the commit the names show nothing; one of them is taken meanwhile.
    std::vector<std::string> before{"taken.jpg"};
    if (!kind.unnamedFiles) {
      // taken.jpg and the two staged files under their temporary names make three.
      EXPECT_EQ(NamesIn(dir / "copies/").size(), 3u);
    } else {
      EXPECT_EQ(NamesIn(dir / "copies/"), before);
    }
    // The name was free when late.jpg was staged, so only the commit itself can find it taken. It
    // must then leave the file that came first and drop its own.
    WriteBytes(dir / "copies/late.jpg", "came first");
    batch.Commit();

    const std::vector<platform::CommittedFile> outcomes = batch.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].outcome, CommitOutcome::Placed);
    EXPECT_EQ(outcomes[1].outcome, CommitOutcome::LeftAlone);
    EXPECT_EQ(ReadBytes(dir / "copies/cut.jpg"), "012789");
    EXPECT_EQ(ReadBytes(dir / "copies/late.jpg"), "came first");
    EXPECT_EQ(ReadBytes(dir / "copies/taken.jpg"), "the user's file");
    EXPECT_EQ(NamesIn(dir / "copies/"),
              (std::vector<std::string>{"cut.jpg", "late.jpg", "taken.jpg"}));
  }
}

TEST(ReplacementBatchNewFile, OfAReadOnlySourceIsWritableByItsOwnerAndKeepsTimesWhenAsked) {
  TempDir dir;
  WriteBytes(dir / "cd.jpg", "from a CD");
  // The first entry is the access time and the second the modification time; the second,
  // 1200000000, is what the checks below look for.
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "cd.jpg").c_str(), times, 0), 0);
  testsupport::MakeReadOnly(dir / "cd.jpg");
  platform::ReadFile original(dir / "cd.jpg");
  platform::ReplacementBatch batch;
  // The last argument decides about the times: with true the copy keeps the modification time of
  // the source, with false it does not. {0, 9} covers all nine bytes of the text, {0, 4} just
  // "from".
  ASSERT_TRUE(batch.StageNewFile(original, {{0, 9}}, dir / "whole.jpg", true));
  ASSERT_TRUE(batch.StageNewFile(original, {{0, 4}}, dir / "cut.jpg", false));
  batch.Commit();
  struct stat whole, cut;
  ASSERT_EQ(stat((dir / "whole.jpg").c_str(), &whole), 0);
  ASSERT_EQ(stat((dir / "cut.jpg").c_str(), &cut), 0);
  // The source has lost its write permission, so copying its mode unchanged would give the user
  // files they cannot write to.
  EXPECT_NE(whole.st_mode & S_IWUSR, 0u);
  EXPECT_NE(cut.st_mode & S_IWUSR, 0u);
  EXPECT_FALSE(platform::IsReadOnly(dir / "whole.jpg"));
  EXPECT_EQ(whole.st_mtim.tv_sec, 1200000000);
  EXPECT_NE(cut.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(ReadBytes(dir / "whole.jpg"), "from a CD");
  EXPECT_EQ(ReadBytes(dir / "cut.jpg"), "from");
}

TEST(ReplacementBatchNewFile, AFullDiskLeavesNoFileUnderAnyName) {
  for (const FileSystemKind& kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    AsOn asOn(kind);
    TempDir dir;
    WriteBytes(dir / "original.jpg", std::string(5000, 'x'));
    testsupport::MakeFolders(dir / "copies");
    platform::ReadFile original(dir / "original.jpg");
    platform::ReplacementBatch batch;
    {
      // The limit of 1000 bytes is below the 5000 to be copied, so staging breaks off with part of
      // the content written.
      WriteFault fault(1000);
      EXPECT_FALSE(batch.StageNewFile(original, {{0, 5000}}, dir / "copies/copy.jpg", true));
    }
    // The failed file must not have stayed in the batch: this commit has nothing to place and
    // reports no outcome.
    batch.Commit();
    EXPECT_TRUE(batch.TakeOutcomes().empty());
    EXPECT_TRUE(NamesIn(dir / "copies/").empty());
  }
}

}  // namespace
