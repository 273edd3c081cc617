// The engine's reduction run, as the window and morvalen-cli call it: what it reports of each
// file, its commit rule, its stop and its errors, in place and making copies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SegmentBytes.h"
#include "platform/FileSystem.h"
#include "reduce/ReductionRun.h"
#include "support/TempDir.h"

namespace {

using namespace reducetest;
using reduce::FileOutcome;
using reduce::FileReport;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// An APP1 segment inside the front window and 100 bytes after the end-of-image marker.
const std::string kKept = kStartOfImage + Segment(0xE0, 14);
const std::string kImage = Filler(1700) + kEndOfImage;
const std::string kPicture = kKept + Segment(0xE1, 254) + kImage + std::string(100, 'T');
const std::string kReduced = kKept + kImage;
// The segment's 254 payload bytes with two bytes of marker and two of length, plus the 100 bytes
// after the end-of-image marker.
constexpr std::int64_t kSaved = 258 + 100;

// Calls the engine directly, with no window. Reports pile up in reports_ over all runs of a test,
// so a test that evaluates more than one run has to clear them in between.
class ReductionRunTest : public testing::Test {
 protected:
  // Returns the full paths in the order of the names, ready to serve as a work list; a path's
  // position there is the index in its report.
  std::vector<std::string> MakePictures(const std::vector<std::string>& names,
                                        const std::string& bytes = kPicture) {
    std::vector<std::string> paths;
    for (const auto& name : names) {
      WriteBytes(pictures_ / name, bytes);
      paths.push_back(pictures_ / name);
    }
    return paths;
  }

  reduce::ReductionRunSettings Settings(bool copies) const {
    reduce::ReductionRunSettings settings;
    settings.operations = {true, true, true};
    // Left unset, the directory stands for reduction in place.
    if (copies) settings.copyTargetDir = target_.Path();
    // The scratch file lies outside the picture and target folders, so it cannot turn up when a
    // test lists the target.
    settings.scratchFilePath = program_ / "ZSpeicher.mrv";
    return settings;
  }

  // Runs with the given hooks, collecting the reports in the order they come.
  reduce::ReductionRunResult Run(const std::vector<std::string>& workList,
                                 const reduce::ReductionRunSettings& settings,
                                 reduce::ReductionRunHooks hooks = {}) {
    // Replaces any report hook the caller has set; the other hooks are passed on as given.
    hooks.report = [this](const FileReport& report) { reports_.push_back(report); };
    return reduce::RunReduction(workList, settings, hooks);
  }

  // Finds a report by the file's position in the work list, not by the order of arrival. The index
  // must have been reported, so tests assert the number of reports before they call this.
  const FileReport& ReportOf(std::size_t index) const {
    const auto found = std::find_if(reports_.begin(), reports_.end(),
                                    [&](const FileReport& r) { return r.index == index; });
    EXPECT_NE(found, reports_.end()) << "no report of file " << index;
    return *found;
  }

  TempDir pictures_;
  TempDir target_;
  TempDir program_;
  std::vector<FileReport> reports_;
};

TEST_F(ReductionRunTest, ACopyRunKilledBetweenTheCopiesAndTheirCommitLeavesNoUnreducedCopy) {
  const std::vector<std::string> workList = MakePictures({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  // SIGKILL cannot be caught and runs no clean-up, so the run is done in a child process and the
  // parent looks at what it left behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    reduce::ReductionRunHooks hooks;
    // Three copies are made and waiting for their batch's commit.
    hooks.progress = [](std::int64_t, std::int32_t done) {
      // The fourth file keeps the run from being finished at this point.
      if (done == 3) raise(SIGKILL);
    };
    reduce::RunReduction(workList, Settings(true), hooks);
    // Reached only if the kill did not happen, and then the signal check in the parent fails.
    // _exit skips the destructors, which would otherwise remove the folders the parent still uses.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(target_.Path(), entries));
  // Copies may be missing after the kill, even all of them. What is there must bear its final name
  // and be completely reduced.
  for (const auto& entry : entries) {
    ASSERT_FALSE(platform::IsTemporaryName(entry.name)) << entry.name;
    EXPECT_EQ(ReadBytes(target_ / entry.name), kReduced)
        << entry.name << " is no whole reduced copy";
  }
  // A rerun makes the rest and leaves what is there.
  EXPECT_TRUE(Run(workList, Settings(true)).errors.empty());
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
    EXPECT_EQ(ReadBytes(target_ / name), kReduced) << name;
    EXPECT_EQ(ReadBytes(pictures_ / name), kPicture) << name;
  }
}

TEST_F(ReductionRunTest, CopiesAreMadeWholeOrReducedAndATakenNameIsReportedWithNothingCopied) {
  std::vector<std::string> workList = MakePictures({"a.jpg", "taken.jpg"});
  const std::vector<std::string> clean = MakePictures({"clean.jpg"}, kReduced);
  // The work list is now a.jpg, clean.jpg, taken.jpg, and the indexes 0 to 2 below follow that
  // order.
  workList.insert(workList.begin() + 1, clean.front());
  testsupport::MakeReadOnly(workList[0]);
  WriteBytes(target_ / "taken.jpg", "the user's file");

  const reduce::ReductionRunResult result = Run(workList, Settings(true));
  EXPECT_TRUE(result.errors.empty());
  // The taken name counts as done too, while the 358 bytes come from a.jpg alone.
  EXPECT_EQ(result.done, 3);
  EXPECT_EQ(result.BytesSaved, kSaved);
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_EQ(ReportOf(0).outcome, FileOutcome::Reduced);
  EXPECT_EQ(ReportOf(0).target, target_ / "a.jpg");
  EXPECT_EQ(ReportOf(0).saved, kSaved);
  EXPECT_EQ(ReportOf(1).outcome, FileOutcome::Reduced);
  EXPECT_EQ(ReportOf(1).saved, 0);
  EXPECT_EQ(ReportOf(2).outcome, FileOutcome::NoCopy);
  EXPECT_EQ(ReportOf(2).path, workList[2]);

  EXPECT_EQ(ReadBytes(target_ / "a.jpg"), kReduced);
  // The copy does not inherit the original's write protection.
  EXPECT_FALSE(platform::IsReadOnly(target_ / "a.jpg"));
  EXPECT_EQ(ReadBytes(target_ / "clean.jpg"), kReduced);
  EXPECT_EQ(ReadBytes(target_ / "taken.jpg"), "the user's file");
  EXPECT_EQ(ReadBytes(workList[0]), kPicture);
  EXPECT_EQ(ReadBytes(workList[2]), kPicture);
}

TEST_F(ReductionRunTest, AFileReplacedBeforeItsCommitStaysTheOtherProgramsAndTheRestIsReduced) {
  const std::vector<std::string> workList = MakePictures({"a.jpg", "b.jpg", "c.jpg"});
  reduce::ReductionRunHooks hooks;
  // An editor saves a.jpg while its new content waits in the batch.
  hooks.progress = [&](std::int64_t, std::int32_t done) {
    // At the second call the new contents of a.jpg and b.jpg are ready but not yet committed.
    if (done != 2) return;
    WriteBytes(workList[0] + ".saving", "the editor's version");
    // Renaming over the path puts a different file in its place in one step. The commit has to
    // notice this and leave the file alone.
    ASSERT_EQ(rename((workList[0] + ".saving").c_str(), workList[0].c_str()), 0);
  };
  const reduce::ReductionRunResult result = Run(workList, Settings(false), hooks);

  // A file changed meanwhile is told in its own report and is no error of the run, so b.jpg and
  // c.jpg still go through and save 2 * 358 = 716 bytes.
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(ReadBytes(workList[0]), "the editor's version");
  EXPECT_EQ(ReadBytes(workList[1]), kReduced);
  EXPECT_EQ(ReadBytes(workList[2]), kReduced);
  EXPECT_EQ(result.BytesSaved, 2 * kSaved);
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_EQ(ReportOf(0).outcome, FileOutcome::Changed);
  EXPECT_EQ(ReportOf(0).saved, 0);
  EXPECT_EQ(ReportOf(0).error, platform::ChangedMeanwhileErrorText(workList[0]));
  EXPECT_EQ(ReportOf(1).outcome, FileOutcome::Reduced);
  EXPECT_EQ(ReportOf(2).saved, kSaved);
}

// The second entry must see the result of the first. Read in its old state, the file would be
// counted twice, with 716 bytes instead of 358.
TEST_F(ReductionRunTest, AFileListedTwiceIsReadTheSecondTimeInItsNewState) {
  const std::vector<std::string> once = MakePictures({"a.jpg"});
  const reduce::ReductionRunResult result = Run({once[0], once[0]}, Settings(false));
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.BytesSaved, kSaved);
  EXPECT_EQ(ReadBytes(once[0]), kReduced);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(ReportOf(0).saved, kSaved);
  EXPECT_EQ(ReportOf(1).saved, 0);
}

TEST_F(ReductionRunTest, StopsAfterTheFileWhoseTurnAskedAndCommitsWhatWasDone) {
  const std::vector<std::string> workList = MakePictures({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  int events = 0;
  std::vector<std::int32_t> progress;
  reduce::ReductionRunHooks hooks;
  hooks.processEvents = [&] { ++events; };
  hooks.progress = [&](std::int64_t bytesSaved, std::int32_t done) {
    // The running total includes the file just done: 358 at the first call, 716 at the second.
    EXPECT_EQ(bytesSaved, done * kSaved);
    progress.push_back(done);
  };
  // Turns true once the second file has reported its progress, so c.jpg must not be started.
  hooks.stopRequested = [&] { return progress.size() == 2; };
  const reduce::ReductionRunResult result = Run(workList, Settings(false), hooks);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(progress, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(ReadBytes(workList[1]), kReduced);
  EXPECT_EQ(ReadBytes(workList[2]), kPicture);
  EXPECT_EQ(reports_.size(), 2u);
}

// The error at the second file leaves the first one committed and the third untouched. The failing
// file is neither counted as done nor reported, and stopped stays false because nobody asked for a
// stop.
TEST_F(ReductionRunTest, AFileErrorEndsTheRunAndTheFilesBeforeItKeepTheirNewContent) {
  const std::vector<std::string> workList = MakePictures({"a.jpg", "fest.jpg", "c.jpg"});
  testsupport::MakeReadOnly(workList[1]);
  const reduce::ReductionRunResult result = Run(workList, Settings(false));
  EXPECT_EQ(result.errors, std::vector<std::string>{platform::OpenErrorText(workList[1])});
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(result.BytesSaved, kSaved);
  EXPECT_EQ(ReadBytes(workList[0]), kReduced);
  EXPECT_EQ(ReadBytes(workList[1]), kPicture);
  EXPECT_EQ(ReadBytes(workList[2]), kPicture);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].index, 0u);
}

TEST_F(ReductionRunTest, ARehearsalReportsTheSameSavingsAndWritesNothing) {
  const std::vector<std::string> workList = MakePictures({"a.jpg", "b.jpg"});
  // b.jpg has nothing left to cut, so the rehearsal must find 358 bytes in a.jpg and none here.
  WriteBytes(workList[1], kReduced);
  reduce::ReductionRunSettings settings = Settings(false);
  settings.rehearsal = true;
  const reduce::ReductionRunResult result = Run(workList, settings);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.BytesSaved, kSaved);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(ReportOf(0).saved, kSaved);
  EXPECT_EQ(ReportOf(1).saved, 0);
  EXPECT_EQ(ReadBytes(workList[0]), kPicture);
  EXPECT_FALSE(Exists(program_ / "ZSpeicher.mrv"));
}

// With continueAfterFileError set, the error moves from the result's list into the file's report.
// The failed file then counts as done, which gives 3 files and 716 bytes instead of 1 file and
// 358.
TEST_F(ReductionRunTest, AFileErrorEndsTheRunUnlessItIsToGoOnAndThenOnlyThatFileFails) {
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn ? "going on" : "stopping");
    // ReportOf returns the first match for an index, so reports from the pass before would hide
    // the new ones.
    reports_.clear();
    const std::vector<std::string> workList = MakePictures({"a.jpg", "b.jpg", "c.jpg"});
    ::chmod(workList[1].c_str(), 0644);
    // The pass before has left this file read-only, so it is written after its mode has been set
    // back.
    WriteBytes(workList[1], kPicture);
    testsupport::MakeReadOnly(workList[1]);
    reduce::ReductionRunSettings settings = Settings(false);
    settings.continueAfterFileError = goOn;
    const reduce::ReductionRunResult result = Run(workList, settings);
    EXPECT_EQ(ReadBytes(workList[0]), kReduced);
    EXPECT_EQ(ReadBytes(workList[1]), kPicture);
    EXPECT_EQ(ReadBytes(workList[2]), goOn ? kReduced : kPicture);
    EXPECT_EQ(result.BytesSaved, (goOn ? 2 : 1) * kSaved);
    EXPECT_EQ(result.done, goOn ? 3 : 1);
    EXPECT_EQ(result.errors.size(), goOn ? 0U : 1U);
    ASSERT_EQ(reports_.size(), goOn ? 3U : 1U);
    if (goOn) {
      EXPECT_EQ(ReportOf(1).outcome, FileOutcome::Failed);
      EXPECT_EQ(ReportOf(1).error, platform::OpenErrorText(workList[1]));
      EXPECT_EQ(ReportOf(1).saved, 0);
    }
  }
}

}  // namespace
