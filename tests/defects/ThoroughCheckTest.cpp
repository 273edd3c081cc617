/*
 * Runs the decoding check over a small set of intact, damaged and non-JPEG files, both inside a
 * whole defect search and on its own. A ThoroughCheck is built from the same file list as the
 * search and plugged in through the testFile hook; the search then numbers, moves or copies the
 * defective files and logs the moves for the undo. The remaining tests compare verdicts across
 * thread counts and cover a cancelled run and one that meets an unreadable entry.
 */
#include "defects/ThoroughCheck.h"

#include <gtest/gtest.h>

#include "defects/DefectSearch.h"
#include "platform/FileSystem.h"
#include "support/DamagedPictures.h"
#include "support/JpegPictures.h"
#include "support/TempDir.h"

namespace {

using defects::DefectMode;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

// Hooks that never cancel and report nothing; a test replaces only those it is about, and has to
// set testFile itself.
defects::DefectRunHooks QuietHooks() {
  defects::DefectRunHooks hooks;
  hooks.processEvents = [] {};
  hooks.cancelRequested = [] { return false; };
  hooks.progress = [](int, int) {};
  return hooks;
}

// Files of every kind, named by what they are. The end-of-image test calls the motion photo
// defective and the overwritten and zero-tailed ones intact.
struct Kinds {
  explicit Kinds(const TempDir& dir) {
    const std::string camera = testsupport::CameraPicture();
    const std::pair<const char*, std::string> files[] = {
        {"sound.jpg", camera},
        {"block.jpg", testsupport::MiddleOverwritten(camera)},
        {"motion.jpg", testsupport::MotionPhoto(camera)},
        {"cut.jpg", camera.substr(0, camera.size() / 3)},
        {"text.jpg", "not a picture at all, but long enough for the end test"},
        {"missing_scan.jpg", testsupport::LastScanLeftOut(testsupport::CameraPicture(true))},
    };
    // The tests index into paths, so the order above is fixed: 1, 3 and 5 are the damaged files
    // and 4 is the text file. A new kind belongs at the end, and the expected counts change with
    // it.
    for (const auto& [name, bytes] : files) {
      WriteBytes(dir / ("src/" + std::string(name)), bytes);
      paths.push_back(dir / ("src/" + std::string(name)));
    }
  }
  std::vector<std::string> paths;
};

TEST(ThoroughRun, MovesOnlyTheDamagedFilesAndTheUndoBringsThemBack) {
  TempDir dir;
  const Kinds kinds(dir);
  testsupport::MakeFolders(dir / "ziel");
  defects::ThoroughCheck check(kinds.paths, 3);
  defects::DefectRunHooks hooks = QuietHooks();
  hooks.testFile = check.AsTest();
  const auto result = defects::RunDefectSearch(kinds.paths, dir / "ziel/", DefectMode::Move,
                                               dir / "log.txt", hooks);
  EXPECT_EQ(result.tested, 6);
  EXPECT_EQ(result.defective, 3);
  // The running number counts defective files, not list positions: cut.jpg is fourth in the list
  // but becomes Defekt2. The text file is tested too, yet stays where it is.
  EXPECT_EQ(testsupport::NamesIn(dir / "ziel"),
            (Lines{"Defekt1_block.jpg", "Defekt2_cut.jpg", "Defekt3_missing_scan.jpg"}));
  EXPECT_EQ(testsupport::NamesIn(dir / "src"), (Lines{"motion.jpg", "sound.jpg", "text.jpg"}));
  // The log holds two lines for each move, the old path and then the new one, each ended by CR LF.
  // UndoMoves gets nothing but this file to bring the three back.
  EXPECT_EQ(ReadBytes(dir / "log.txt"),
            kinds.paths[1] + "\r\n" + dir / "ziel/Defekt1_block.jpg\r\n" + kinds.paths[3] + "\r\n" +
                dir / "ziel/Defekt2_cut.jpg\r\n" + kinds.paths[5] + "\r\n" +
                dir / "ziel/Defekt3_missing_scan.jpg\r\n");
  EXPECT_EQ(defects::UndoMoves(dir / "log.txt").movedBack, 3);
  EXPECT_EQ(testsupport::NamesIn(dir / "src").size(), 6u);
}

TEST(ThoroughRun, GivesEachVerdictInTheListsOrderWhateverTheThreads) {
  TempDir dir;
  const Kinds kinds(dir);
  std::vector<std::string> many;
  // Eight rounds of the six files make 48 entries, more than the largest thread count, with every
  // path repeated. A verdict handed to the wrong index shows up, since neighbouring entries differ
  // in kind.
  for (int i = 0; i < 8; ++i) many.insert(many.end(), kinds.paths.begin(), kinds.paths.end());
  for (const unsigned threads : {1u, 4u, 16u}) {
    defects::ThoroughCheck check(many, threads);
    for (std::size_t i = 0; i < many.size(); ++i) {
      const jpeg::PictureVerdict expected = defects::CheckPictureFile(many[i]);
      EXPECT_EQ(check.Verdict(i).state, expected.state) << threads << " " << many[i];
      EXPECT_EQ(check.Verdict(i).damage, expected.damage) << threads << " " << many[i];
    }
  }
  EXPECT_EQ(defects::CheckPictureFile(kinds.paths[4]).state, jpeg::PictureState::NotJpeg);
}

TEST(ThoroughRun, AbortStopsBeforeTheNextFile) {
  TempDir dir;
  const Kinds kinds(dir);
  testsupport::MakeFolders(dir / "ziel");
  defects::ThoroughCheck check(kinds.paths);
  defects::DefectRunHooks hooks = QuietHooks();
  int turns = 0;
  // The third call is the first to answer true. As the search asks once before each file,
  // sound.jpg and block.jpg are tested and cut.jpg is not, which leaves block.jpg as the only
  // copy.
  hooks.cancelRequested = [&turns] { return ++turns > 2; };
  hooks.testFile = check.AsTest();
  const auto result = defects::RunDefectSearch(kinds.paths, dir / "ziel/", DefectMode::Copy,
                                               dir / "log.txt", hooks);
  EXPECT_EQ(result.tested, 2);
  EXPECT_EQ(testsupport::NamesIn(dir / "ziel"), Lines{"Defekt1_block.jpg"});
}

TEST(ThoroughRun, AnUnreadableFileEndsTheRunAsInTheEndOfImageTest) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", testsupport::CameraPicture().substr(0, 900));
  // A folder under a picture's name exists but cannot be read as a file. The search stops there
  // without counting it: a.jpg has already been moved, and c.jpg is not reached, so tested stays
  // at 1.
  testsupport::MakeFolders(dir / "src/b.jpg");
  WriteBytes(dir / "src/c.jpg", "broken");
  testsupport::MakeFolders(dir / "ziel");
  const std::vector<std::string> files{dir / "src/a.jpg", dir / "src/b.jpg", dir / "src/c.jpg"};
  defects::ThoroughCheck check(files);
  defects::DefectRunHooks hooks = QuietHooks();
  hooks.testFile = check.AsTest();
  const auto result =
      defects::RunDefectSearch(files, dir / "ziel/", DefectMode::Move, dir / "log.txt", hooks);
  EXPECT_EQ(result.tested, 1);
  EXPECT_EQ(result.readError, platform::OpenErrorText(dir / "src/b.jpg"));
  EXPECT_EQ(testsupport::NamesIn(dir / "src"), (Lines{"b.jpg", "c.jpg"}));
}

}  // namespace
