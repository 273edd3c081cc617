// The four jobs' engines on Windows, run under Wine over fixtures in a temporary folder, with
// Windows paths throughout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WorkList.h"
#include "defects/DefectSearch.h"
#include "duplicates/DuplicateSearch.h"
#include "folders/EmptyFolders.h"
#include "platform/FileSystem.h"
#include "reduce/ReductionRun.h"
#include "support/TempDir.h"

namespace {

using namespace std::string_literals;
using testsupport::Exists;
using testsupport::NamesIn;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Calls the engines for defects, reduction, duplicates and empty folders in the test's own
// process. Each test builds a small tree in its own temporary folder, hands the engine paths and
// callbacks, and then checks both what it reported and what is on the disk. Defect search and undo
// are linked by the log file: the search writes it and UndoMoves reads it back. The pictures are
// marker bytes around filler, enough for engines that do not decode them.
const std::string kIntact =
    "\xFF\xD8\xFF\xE0\x00\x04"
    "ab"s +
    std::string(40, 'p') + "\xFF\xD9";
// kIntact without its end marker. The literal is split before "ab" because a hex escape takes
// every hex digit that follows, so \x04ab would be read as one escape. The s suffix keeps the zero
// byte, at which a plain C string would end.
const std::string kDefective =
    "\xFF\xD8\xFF\xE0\x00\x04"
    "ab"s +
    std::string(40, 'p');
// An APP1 segment and trailing bytes around the same picture.
const std::string kBloated =
    "\xFF\xD8\xFF\xE1\x00\x06"
    "Exif"s +
    std::string(40, 'p') + "\xFF\xD9" + "trailing";
// What is left of kBloated after all cuts: 60 bytes lose the 8 of the segment and the 8 of
// "trailing", which leaves 44.
const std::string kLean = "\xFF\xD8"s + std::string(40, 'p') + "\xFF\xD9";

TEST(WindowsJobs, ADefectiveFileIsMovedLoggedWithWindowsPathsAndMovedBack) {
  const TempDir dir;
  // The closing backslash lets names be appended with a plain +.
  const std::string pictures = dir / "Bilder\\";
  WriteBytes(pictures + "gut.jpg", kIntact);
  WriteBytes(pictures + "Unterordner\\kaputt.jpg", kDefective);
  const std::string target = dir / "Defekt\\";
  ASSERT_TRUE(platform::CreateFolders(target));
  std::vector<std::string> workList;
  app::CollectJpegTree(pictures, workList);
  // The sound and the defective picture, the latter found in a subfolder.
  ASSERT_EQ(workList.size(), 2u);

  const std::string log = dir / "MorvalenProto.txt";
  defects::DefectRunHooks hooks;
  hooks.processEvents = [] {};
  // Answering false lets the run go through to its end.
  hooks.cancelRequested = [] { return false; };
  hooks.progress = [](std::int32_t, std::int32_t) {};
  hooks.beforeFirstMove = [] {};
  hooks.fileTested = [](std::size_t, const std::string&, bool) {};
  const defects::DefectRunResult run =
      defects::RunDefectSearch(workList, target, defects::DefectMode::Move, log, hooks);
  EXPECT_EQ(run.tested, 2);
  EXPECT_EQ(run.defective, 1);
  // Guards the access to the first placement below.
  ASSERT_EQ(run.placements.size(), 1u);
  EXPECT_TRUE(run.placements[0].placed);
  EXPECT_EQ(NamesIn(target), std::vector<std::string>{"Defekt1_kaputt.jpg"});
  // Two lines for a move, the old path and then the new one, each ended by CR LF. The undo below
  // works from this text.
  EXPECT_EQ(ReadBytes(log),
            pictures + "Unterordner\\kaputt.jpg\r\n" + target + "Defekt1_kaputt.jpg\r\n");

  const defects::UndoResult undo = defects::UndoMoves(log);
  EXPECT_EQ(undo.movedBack, 1);
  EXPECT_TRUE(undo.skipped.empty());
  // Compares content as well as name, so an altered picture would not pass for a restored one.
  EXPECT_EQ(ReadBytes(pictures + "Unterordner\\kaputt.jpg"), kDefective);
  EXPECT_TRUE(NamesIn(target).empty());
}

// Settings with all three operations switched on. An empty `copies` makes the run cut the files
// themselves; a folder makes it cut copies there and leave the originals alone.
reduce::ReductionRunSettings AllCuts(const std::string& scratch, const std::string& copies) {
  reduce::ReductionRunSettings settings;
  settings.operations = {true, true, true};
  settings.scratchFilePath = scratch;
  settings.copyTargetDir = copies;
  return settings;
}

TEST(WindowsJobs, AReductionCutsTheFilesThemselvesOrTheirCopies) {
  const TempDir dir;
  WriteBytes(dir / "in place\\a.jpg", kBloated);
  WriteBytes(dir / "originals\\b.jpg", kBloated);
  ASSERT_TRUE(platform::CreateFolders(dir / "copies\\"));

  const auto inPlace =
      reduce::RunReduction({dir / "in place\\a.jpg"}, AllCuts(dir / "ZSpeicher.mrv", ""), {});
  EXPECT_TRUE(inPlace.errors.empty());
  // 60 - 44 = 16 bytes.
  EXPECT_EQ(inPlace.BytesSaved, static_cast<std::int64_t>(kBloated.size() - kLean.size()));
  EXPECT_EQ(ReadBytes(dir / "in place\\a.jpg"), kLean);
  // The scratch file lies one folder up, so nothing but the picture may be left here.
  EXPECT_EQ(NamesIn(dir / "in place\\"), std::vector<std::string>{"a.jpg"});

  const auto copied = reduce::RunReduction({dir / "originals\\b.jpg"},
                                           AllCuts(dir / "ZSpeicher.mrv", dir / "copies\\"), {});
  EXPECT_TRUE(copied.errors.empty());
  // The original must still hold its segment and trailing bytes.
  EXPECT_EQ(ReadBytes(dir / "originals\\b.jpg"), kBloated);
  EXPECT_EQ(ReadBytes(dir / "copies\\b.jpg"), kLean);
  EXPECT_EQ(NamesIn(dir / "copies\\"), std::vector<std::string>{"b.jpg"});
}

TEST(WindowsJobs, IdenticalFilesFormOneSetAndAnEqualSizeWithOtherBytesStaysOut) {
  const TempDir dir;
  WriteBytes(dir / "a.jpg", kIntact);
  WriteBytes(dir / "sub\\b.jpg", kIntact);
  std::string other = kIntact;
  // Index 10 is the third filler byte, after 8 bytes of header. The size stays the same, so only a
  // comparison of content can tell this file apart.
  other[10] = 'q';
  WriteBytes(dir / "sub\\c.jpg", other);
  std::vector<std::string> results;
  duplicates::DuplicateSearchHooks hooks;
  hooks.appendResult = [&](const std::string& line) { results.push_back(line); };
  duplicates::SearchDuplicates(dir.Path(), hooks, 0);
  std::vector<std::string> paths;
  // Results come as lines, with empty ones between sets. Dropping those leaves the paths, and a
  // set wrongly made for c.jpg would still show.
  for (const std::string& line : results) {
    if (!line.empty()) paths.push_back(line);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{dir / "a.jpg", dir / "sub\\b.jpg"}));
}

TEST(WindowsJobs, EmptyFoldersGoAndAFolderWithAFileStays) {
  const TempDir dir;
  ASSERT_TRUE(platform::CreateFolders(dir / "leer\\tiefer\\"));
  WriteBytes(dir / "voll\\a.jpg", kIntact);
  std::vector<std::string> removed;
  folders::EmptyFolderRemoval how;
  how.removed = [&](const std::string& folder) { removed.push_back(folder); };
  folders::RemoveEmptyFolders(dir.Path(), how);
  // The inner folder goes first: leer holds nothing only once tiefer is gone, so both fall in one
  // run. The starting folder is not among those removed.
  EXPECT_EQ(removed, (std::vector<std::string>{dir / "leer\\tiefer\\", dir / "leer\\"}));
  EXPECT_FALSE(Exists(dir / "leer"));
  EXPECT_TRUE(Exists(dir / "voll\\a.jpg"));
}

}  // namespace
