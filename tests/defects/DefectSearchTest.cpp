/*
 * Tests the search for defective files, its move log and the undo directly, without a window. A
 * run takes a list of files, a target folder, a mode, a log path and hooks; the undo needs only
 * the log, which holds the old and the new path of each move on two lines. The rule behind most
 * tests is that a pair reaches the log before its file moves, so a run that dies can still be
 * undone. The undo in turn accepts only pairs a run could have written and replaces no file.
 * Killed runs and a full disk are played through in child processes, so the test program survives
 * them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "defects/DefectSearch.h"
#include "platform/FileSystem.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace {

using defects::DefectMode;
using defects::UndoSkip;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

// Ends in the JPEG end marker FF D9, which kBroken lacks; that is the only difference between a
// sound and a defective file here.
const std::string kSound = std::string(40, 'x') + "\xFF\xD9";
const std::string kBroken = std::string(40, 'x');

// Hooks that do nothing and never cancel. beforeFirstMove stays unset, which a run must accept.
defects::DefectRunHooks QuietHooks() {
  defects::DefectRunHooks hooks;
  hooks.processEvents = [] {};
  hooks.cancelRequested = [] { return false; };
  hooks.progress = [](int, int) {};
  return hooks;
}

// Expects old and new path in turn. Each line ends in a carriage return and a line feed, the last
// one too, as in the log itself.
std::string Pairs(const Lines& lines) {
  std::string log;
  for (const auto& line : lines) log += line + "\r\n";
  return log;
}

// Leaves out defective files that stayed in place, so a comparison with it also proves which ones
// were skipped.
Lines Placed(const defects::DefectRunResult& result) {
  Lines placed;
  for (const auto& placement : result.placements)
    if (placement.placed) placed.push_back(placement.to);
  return placed;
}

std::size_t FilesIn(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  return entries.size();
}

// Runs the test's steps in another current folder.
class InFolder {
 public:
  // The current folder belongs to the whole process. The destructor restores it even when a failed
  // ASSERT leaves the test early.
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// The width comes from the file count: 9 gives 1, 10 gives 2 and 150 gives 3. It is a minimum, so
// number 12 at width 1 stays 12.
TEST(DefectNames, PadTheRunningNumberToTheDigitsOfTheFileCount) {
  EXPECT_EQ(defects::PadWidth(1), 1);
  EXPECT_EQ(defects::PadWidth(9), 1);
  EXPECT_EQ(defects::PadWidth(10), 2);
  EXPECT_EQ(defects::PadWidth(150), 3);
  EXPECT_EQ(defects::DefectTargetName("/ziel/", 3, 3, "/bilder/img_0042.jpg"),
            "/ziel/Defekt003_img_0042.jpg");
  EXPECT_EQ(defects::DefectTargetName("/ziel/", 12, 1, "/b/a.jpg"), "/ziel/Defekt12_a.jpg");
}

// Of a, b, c and d only c is sound. The target name for b is taken, so b stays, yet it uses up
// number 2 and d becomes Defekt3_.
TEST(DefectRun, LogsOnlyTheMovesThatHappenedAndReportsTheOthers) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  WriteBytes(dir / "src/b.jpg", kBroken);
  WriteBytes(dir / "src/c.jpg", kSound);
  WriteBytes(dir / "src/d.jpg", kBroken);
  WriteBytes(dir / "ziel/Defekt2_b.jpg", "already there");
  WriteBytes(dir / "log.txt", "an earlier run's pairs\r\n");
  int firstMoves = 0;
  std::string logAtFirstMove;
  defects::DefectRunHooks hooks = QuietHooks();
  hooks.beforeFirstMove = [&] {
    ++firstMoves;
    // Shows what the log holds when the hook runs: still the earlier run's text. The caller can
    // thus record the new run before the old pairs are lost.
    logAtFirstMove = ReadBytes(dir / "log.txt");
  };
  const auto result = defects::RunDefectSearch(
      {dir / "src/a.jpg", dir / "src/b.jpg", dir / "src/c.jpg", dir / "src/d.jpg"}, dir / "ziel/",
      DefectMode::Move, dir / "log.txt", hooks);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.tested, 4);
  EXPECT_EQ(result.defective, 3);
  ASSERT_EQ(result.placements.size(), 3u);
  EXPECT_EQ(result.placements[1].from, dir / "src/b.jpg");
  EXPECT_EQ(result.placements[1].to, dir / "ziel/Defekt2_b.jpg");
  EXPECT_FALSE(result.placements[1].placed);
  EXPECT_EQ(Placed(result), (Lines{dir / "ziel/Defekt1_a.jpg", dir / "ziel/Defekt3_d.jpg"}));
  EXPECT_EQ(ReadBytes(dir / "log.txt"), Pairs({dir / "src/a.jpg", dir / "ziel/Defekt1_a.jpg",
                                               dir / "src/d.jpg", dir / "ziel/Defekt3_d.jpg"}));
  EXPECT_TRUE(result.logReplaced);
  // Called once for the run, although two files were moved.
  EXPECT_EQ(firstMoves, 1);
  EXPECT_EQ(logAtFirstMove, "an earlier run's pairs\r\n");
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt2_b.jpg"), "already there");
  EXPECT_EQ(ReadBytes(dir / "src/b.jpg"), kBroken);
}

TEST(DefectRun, AMoveThatFailsAfterItsPairWasLoggedTakesThePairBackOut) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  WriteBytes(dir / "src/b.jpg", kBroken);
  testsupport::MakeFolders(dir / "ziel");
  // A dangling link is no file or folder, so only the move itself finds the name taken.
  ASSERT_EQ(symlink("nowhere", (dir / "ziel/Defekt1_a.jpg").c_str()), 0);
  const auto result =
      defects::RunDefectSearch({dir / "src/a.jpg", dir / "src/b.jpg"}, dir / "ziel/",
                               DefectMode::Move, dir / "log.txt", QuietHooks());
  EXPECT_EQ(Placed(result), Lines{dir / "ziel/Defekt2_b.jpg"});
  // The pair for a was written before its move was tried, so it must be removed again when the
  // move fails. Left in, it would describe a move that never happened.
  EXPECT_EQ(ReadBytes(dir / "log.txt"), Pairs({dir / "src/b.jpg", dir / "ziel/Defekt2_b.jpg"}));
  EXPECT_EQ(ReadBytes(dir / "src/a.jpg"), kBroken);
}

// The folder in place of b cannot be read, which ends the run: a stays moved and logged, b is not
// counted as tested and c is never reached.
TEST(DefectRun, AnUnreadableFileEndsTheRunAndKeepsTheMovesBeforeIt) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  testsupport::MakeFolders(dir / "src/b.jpg");  // a folder where a file was collected
  WriteBytes(dir / "src/c.jpg", kBroken);
  testsupport::MakeFolders(dir / "ziel");
  const auto result =
      defects::RunDefectSearch({dir / "src/a.jpg", dir / "src/b.jpg", dir / "src/c.jpg"},
                               dir / "ziel/", DefectMode::Move, dir / "log.txt", QuietHooks());
  EXPECT_EQ(result.readError, "Datei " + dir / "src/b.jpg" +
                                  " kann nicht ge\xC3\xB6"
                                  "ffnet werden");
  EXPECT_EQ(result.tested, 1);
  EXPECT_EQ(ReadBytes(dir / "log.txt"), Pairs({dir / "src/a.jpg", dir / "ziel/Defekt1_a.jpg"}));
  EXPECT_TRUE(result.logReplaced);
  EXPECT_EQ(ReadBytes(dir / "src/c.jpg"), kBroken);
}

// An earlier run's log may be given up only when the new run has finished or has moved a file.
// Until then the earlier moves must remain undoable.
TEST(DefectRun, TheLogIsEmptiedOnlyByARunThatCameToItsEndOrMovedAFile) {
  struct Case {
    std::string description;
    DefectMode mode;
    Lines files;  // below src/, "folder" names a folder in a file's place
    bool replaced;
  };
  const std::vector<Case> cases{
      {"move run without a defective file", DefectMode::Move, {"sound.jpg"}, true},
      {"copy run", DefectMode::Copy, {"broken.jpg"}, true},
      {"move run stopped before its first move", DefectMode::Move, {"sound.jpg", "folder"}, false},
      {"copy run stopped early", DefectMode::Copy, {"broken.jpg", "folder"}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    TempDir dir;
    WriteBytes(dir / "src/sound.jpg", kSound);
    WriteBytes(dir / "src/broken.jpg", kBroken);
    testsupport::MakeFolders(dir / "src/folder");
    testsupport::MakeFolders(dir / "ziel");
    WriteBytes(dir / "log.txt", "earlier\r\n");
    Lines files;
    for (const auto& name : c.files) files.push_back(dir / "src/" + name);
    const auto result =
        defects::RunDefectSearch(files, dir / "ziel/", c.mode, dir / "log.txt", QuietHooks());
    EXPECT_EQ(result.logReplaced, c.replaced);
    EXPECT_EQ(ReadBytes(dir / "log.txt"), c.replaced ? "" : "earlier\r\n");
  }
}

TEST(DefectRun, ALogThatCannotBeOpenedStopsTheRunBeforeItsFirstFile) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  testsupport::MakeFolders(dir / "ziel");
  testsupport::MakeFolders(dir / "a folder");
  WriteBytes(dir / "read-only.txt", "earlier\r\n");
  testsupport::MakeReadOnly(dir / "read-only.txt");
  WriteBytes(dir / "locked.txt", "earlier\r\n");
  // flock belongs to the open file description, so this lock also shuts out the run under test,
  // although both are in the same process.
  const int holder = open((dir / "locked.txt").c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);  // another run writes it
  const std::vector<std::pair<std::string, std::string>> cases{
      {"missing folder", dir / "missing/log.txt"},
      {"name too long", dir / std::string(300, 'x')},
      {"a folder", dir / "a folder"},
      {"read-only", dir / "read-only.txt"},
      {"locked by another run", dir / "locked.txt"},
      {"no name", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testsupport::CaseName(i, cases[i].first));
    int progress = 0;
    defects::DefectRunHooks hooks = QuietHooks();
    hooks.progress = [&](int, int) { ++progress; };
    const auto result = defects::RunDefectSearch({dir / "src/a.jpg"}, dir / "ziel/",
                                                 DefectMode::Move, cases[i].second, hooks);
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.logError, "");
    EXPECT_EQ(result.tested, 0);
    // Neither the progress hook nor the file may be touched: without a log no move could be
    // undone, so the run ends before its first file.
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(ReadBytes(dir / "src/a.jpg"), kBroken);
  }
  close(holder);
  EXPECT_EQ(ReadBytes(dir / "read-only.txt"), "earlier\r\n");
  EXPECT_EQ(ReadBytes(dir / "locked.txt"), "earlier\r\n");
}

// The log must stay usable after the current folder has changed, so the run writes full paths even
// when it is given relative ones.
TEST(DefectRun, RelativePathsGoIntoTheLogMadeAbsolute) {
  TempDir dir;
  WriteBytes(dir / "work/src/a.jpg", kBroken);
  testsupport::MakeFolders(dir / "work/dst");
  {
    InFolder work(dir / "work");
    const auto result = defects::RunDefectSearch({"src/a.jpg"}, "dst/", DefectMode::Move,
                                                 dir / "log.txt", QuietHooks());
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.placements[0].from, dir / "work/src/a.jpg");
  }
  EXPECT_EQ(ReadBytes(dir / "log.txt"),
            Pairs({dir / "work/src/a.jpg", dir / "work/dst/Defekt1_a.jpg"}));
  // Undoing from a different folder proves that the logged paths do not depend on where the run
  // was started.
  InFolder elsewhere(dir.Path());
  EXPECT_EQ(defects::UndoMoves(dir / "log.txt").movedBack, 1);
  EXPECT_EQ(ReadBytes(dir / "work/src/a.jpg"), kBroken);
}

// The log keeps one path to a line, so a carriage return or line feed inside a path would tear its
// pair apart and shift those after it. Such files are counted as defective and use up a number,
// hence Defekt3_ for the third, but they stay where they are.
TEST(DefectRun, NeverMovesAFileWhosePathHoldsALineBreak) {
  TempDir dir;
  WriteBytes(dir / "src/zwei\nzeilen.jpg", kBroken);
  WriteBytes(dir / "src/cr\rname.jpg", kBroken);
  WriteBytes(dir / "src/gut.jpg", kBroken);
  testsupport::MakeFolders(dir / "ziel");
  const auto result = defects::RunDefectSearch(
      {dir / "src/zwei\nzeilen.jpg", dir / "src/cr\rname.jpg", dir / "src/gut.jpg"}, dir / "ziel/",
      DefectMode::Move, dir / "log.txt", QuietHooks());
  EXPECT_EQ(result.defective, 3);
  EXPECT_TRUE(Exists(dir / "src/zwei\nzeilen.jpg"));
  EXPECT_TRUE(Exists(dir / "src/cr\rname.jpg"));
  EXPECT_EQ(Placed(result), Lines{dir / "ziel/Defekt3_gut.jpg"});
  EXPECT_EQ(ReadBytes(dir / "log.txt"), Pairs({dir / "src/gut.jpg", dir / "ziel/Defekt3_gut.jpg"}));
}

// The first copy finds its name taken and is reported as not placed; the second still gets number
// 2, and the run goes on to its end.
TEST(DefectRun, CopiesNeverOverwriteAndATakenNameIsReported) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  WriteBytes(dir / "src/b.jpg", kBroken);
  WriteBytes(dir / "ziel/Defekt1_a.jpg", "mine");
  const auto result = defects::RunDefectSearch({dir / "src/a.jpg", dir / "src/b.jpg"},
                                               dir / "ziel/", DefectMode::Copy, "", QuietHooks());
  EXPECT_EQ(result.defective, 2);
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt1_a.jpg"), "mine");
  EXPECT_EQ(Placed(result), Lines{dir / "ziel/Defekt2_b.jpg"});
  EXPECT_FALSE(result.logReplaced);
}

// A move run over `count` files, every third defective, in a child process of its own.
class ChildRun : public testing::Test {
 protected:
  // Appends to files_, so it is called once in a test.
  void MakeFiles(int count) {
    testsupport::MakeFolders(dir_ / "ziel");
    for (int i = 0; i < count; ++i) {
      const std::string path = dir_ / ("src/f" + std::to_string(i) + ".jpg");
      // The index makes the bytes of each file unique, so a mix-up in the undo would show. Digits
      // after the end marker do not make a sound file defective.
      WriteBytes(path, (i % 3 == 0 ? kBroken : kSound) + std::to_string(i));
      files_.push_back(path);
    }
  }

  // Forks; the child calls `prepare`, tells the parent it starts, runs and exits with 0 when the
  // run ended with a log error. The parent gets the child's pid once it has started.
  pid_t Start(const std::function<void()>& prepare) {
    // The child reports through this pipe that it has started, so the parent's delay counts from
    // the start of the run and not from the fork.
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      prepare();
      defects::DefectRunHooks hooks = QuietHooks();
      // A little work per file, as the window's event processing is, so that a kill can land
      // anywhere in the run.
      hooks.processEvents = [] { std::this_thread::sleep_for(std::chrono::microseconds(50)); };
      // Exit code 3 means the start could not be reported; 0 and 1 tell a run with a log error
      // from one without.
      if (write(ready[1], "s", 1) != 1) _exit(3);
      const auto result = defects::RunDefectSearch(files_, dir_ / "ziel/", DefectMode::Move,
                                                   dir_ / "log.txt", hooks);
      // _exit runs no destructors, so the child leaves the folder alone that the parent goes on
      // using.
      _exit(result.logError.empty() ? 1 : 0);
    }
    // With its own writing end closed, the parent's read returns at once if the child dies before
    // it has reported; otherwise it would wait forever.
    close(ready[1]);
    char started = 0;
    EXPECT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    return child;
  }

  // Undoes the log and checks that every file is back with its bytes and none stays in the
  // target folder; a pair may only have been logged and not moved.
  void ExpectUndoBringsEveryFileBack() {
    // A child killed very early may not have created the log yet; then no file may have moved
    // either.
    if (Exists(dir_ / "log.txt")) {
      const defects::UndoResult undo = defects::UndoMoves(dir_ / "log.txt");
      for (const auto& pair : undo.skipped) {
        // The only accepted reason is a pair that was logged just before the kill while its file
        // had not moved.
        EXPECT_EQ(pair.reason, UndoSkip::AlreadyBack) << pair.oldPath;
      }
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      // A fatal failure leaves only this helper, so a caller that loops must check HasFatalFailure
      // itself.
      ASSERT_TRUE(Exists(files_[i])) << files_[i];
      EXPECT_EQ(ReadBytes(files_[i]), (i % 3 == 0 ? kBroken : kSound) + std::to_string(i));
    }
    EXPECT_EQ(FilesIn(dir_ / "ziel/"), 0u);
  }

  TempDir dir_;
  Lines files_;
};

TEST_F(ChildRun, AMoveRunKilledAtAnyMomentLeavesEveryMovedFileToTheUndo) {
  std::random_device device;
  // Reported with a failure, so that the same delays can be produced again.
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The range goes beyond the length of a run, so some kills come after its end and the finished
  // state is tested too.
  std::uniform_int_distribution<int> delay(0, 30000);  // microseconds; the run takes about 20 ms
  // Written once for all rounds. A round starts with complete files only because the undo of the
  // round before has put them back.
  MakeFiles(200);
  for (int round = 0; round < 8; ++round) {
    const pid_t child = Start([] {});
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    // A child that has already ended keeps its process number until waitpid, so the signal cannot
    // hit another process.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ExpectUndoBringsEveryFileBack();
    if (HasFatalFailure()) return;
  }
}

TEST_F(ChildRun, AFullDiskStopsTheRunWithEveryMoveMadeInTheLog) {
  MakeFiles(30);
  const std::size_t pairLength = Pairs({files_[0], dir_ / "ziel/Defekt01_f0.jpg"}).size();
  // Room for two pairs and part of a third: the third move must not happen.
  const rlim_t room = static_cast<rlim_t>(2 * pairLength + pairLength / 2);
  const pid_t child = Start([room] {
    // By default this signal ends the process. Ignored, it lets the write past the limit fail with
    // an error, which the run has to handle. Signal and limit are set in the child only.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the run ended with a log error
  // The broken third pair must be gone again, leaving two whole pairs for f0 and f3.
  EXPECT_EQ(ReadBytes(dir_ / "log.txt"), Pairs({files_[0], dir_ / "ziel/Defekt01_f0.jpg", files_[3],
                                                dir_ / "ziel/Defekt02_f3.jpg"}));
  EXPECT_EQ(FilesIn(dir_ / "ziel/"), 2u);
  // The third defective file is f6; as its pair could not be logged, it must not have moved.
  EXPECT_TRUE(Exists(files_[6]));
  ExpectUndoBringsEveryFileBack();
}

TEST(Undo, MovesBackEveryPairAndNeverReplacesAFile) {
  TempDir dir;
  WriteBytes(dir / "ziel/Defekt1_a.jpg", "a");
  WriteBytes(dir / "ziel/Defekt2_b.jpg", "b");
  WriteBytes(dir / "src/b.jpg", "new file in the old place");
  WriteBytes(dir / "src/d.jpg", "logged, never moved");
  WriteBytes(dir / "ziel/Defekt3_c.jpg", "c");
  // The pairs in order: a can go back; for b the old place is taken; d was never moved and is
  // still there; e exists in neither place; c has no second line.
  const std::string log =
      Pairs({dir / "src/a.jpg", dir / "ziel/Defekt1_a.jpg", dir / "src/b.jpg",
             dir / "ziel/Defekt2_b.jpg", dir / "src/d.jpg", dir / "ziel/Defekt4_d.jpg",
             dir / "src/e.jpg", dir / "ziel/Defekt5_e.jpg"}) +
      dir / "src/c.jpg" + "\r\n";  // the last pair is incomplete
  WriteBytes(dir / "log.txt", log);
  const defects::UndoResult undo = defects::UndoMoves(dir / "log.txt");
  EXPECT_EQ(undo.movedBack, 1);
  ASSERT_EQ(undo.skipped.size(), 4u);
  EXPECT_EQ(undo.skipped[0].reason, UndoSkip::OldPathTaken);
  EXPECT_EQ(undo.skipped[1].reason, UndoSkip::AlreadyBack);
  EXPECT_EQ(undo.skipped[2].reason, UndoSkip::NoFile);
  EXPECT_EQ(undo.skipped[3].reason, UndoSkip::ForeignPair);
  EXPECT_EQ(undo.skipped[3].oldPath, dir / "src/c.jpg");
  EXPECT_EQ(ReadBytes(dir / "src/a.jpg"), "a");
  EXPECT_EQ(ReadBytes(dir / "src/b.jpg"), "new file in the old place");
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt2_b.jpg"), "b");
  EXPECT_EQ(ReadBytes(dir / "src/d.jpg"), "logged, never moved");
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt3_c.jpg"), "c");
  EXPECT_FALSE(Exists(dir / "src/c.jpg"));
  // The undo leaves the log as it was, incomplete pair included.
  EXPECT_EQ(ReadBytes(dir / "log.txt"), log);
  EXPECT_THROW(defects::UndoMoves(dir / "no-log.txt"), platform::FileError);
}

// A log can hold anything, so the undo checks a pair before moving. New name, number and old name
// must fit together, and the moved thing must be a plain file.
TEST(Undo, MovesNothingButWhatADefectRunPlaced) {
  TempDir dir;
  WriteBytes(dir / "docs/renamed.odt", "thesis");
  WriteBytes(dir / "pics/x.jpg", "picture");
  testsupport::MakeFolders(dir / "ziel/Defekt1_.config");
  WriteBytes(dir / "real/z.jpg", "z");
  ASSERT_EQ(symlink((dir / "real/z.jpg").c_str(), (dir / "ziel/Defekt2_z.jpg").c_str()), 0);
  struct Case {
    std::string description;
    std::string log;
    UndoSkip reason;
  };
  const std::vector<Case> cases{
      {"relative paths", "docs/thesis.odt\r\ndocs/renamed.odt\r\n", UndoSkip::ForeignPair},
      {"not a defect name", Pairs({dir / "docs/thesis.odt", dir / "docs/renamed.odt"}),
       UndoSkip::ForeignPair},
      {"the defect name of another file", Pairs({dir / "pics/x2.jpg", dir / "pics/Defekt1_x.jpg"}),
       UndoSkip::ForeignPair},
      {"no number", Pairs({dir / "pics/x.jpg", dir / "pics/Defekt_x.jpg"}), UndoSkip::ForeignPair},
      {"a stray carriage return", "\r\r\n" + dir / "pics/x.jpg" + "\r\n", UndoSkip::ForeignPair},
      {"a folder", Pairs({dir / ".config", dir / "ziel/Defekt1_.config"}), UndoSkip::NoFile},
      {"a link", Pairs({dir / "z.jpg", dir / "ziel/Defekt2_z.jpg"}), UndoSkip::NoFile},
  };
  // An empty current folder, checked again at the end, shows that the relative paths did not
  // create anything there.
  TempDir elsewhere;
  InFolder here(elsewhere.Path());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    WriteBytes(dir / "log.txt", c.log);
    const defects::UndoResult undo = defects::UndoMoves(dir / "log.txt");
    EXPECT_EQ(undo.movedBack, 0);
    // Each log holds a single pair, which must be reported and not silently dropped.
    ASSERT_EQ(undo.skipped.size(), 1u);
    EXPECT_EQ(undo.skipped[0].reason, c.reason);
  }
  EXPECT_EQ(ReadBytes(dir / "docs/renamed.odt"), "thesis");
  EXPECT_EQ(ReadBytes(dir / "pics/x.jpg"), "picture");
  EXPECT_TRUE(platform::IsFolder(dir / "ziel/Defekt1_.config"));
  EXPECT_FALSE(Exists(dir / ".config"));
  EXPECT_FALSE(Exists(dir / "z.jpg"));
  EXPECT_EQ(FilesIn(elsewhere.Path()), 0u);
}

}  // namespace
