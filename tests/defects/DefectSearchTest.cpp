#include <gtest/gtest.h>

#include "defects/DefectSearch.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

const std::string kSound = std::string(40, 'x') + "\xFF\xD9";
const std::string kBroken = std::string(40, 'x');

defects::DefectRunHooks QuietHooks() {
  return {[] {}, [] { return false; }, [](int, int) {}};
}

TEST(DefectNames, PadTheRunningNumberToTheDigitsOfTheFileCount) {
  EXPECT_EQ(defects::PadWidth(1), 1);
  EXPECT_EQ(defects::PadWidth(9), 1);
  EXPECT_EQ(defects::PadWidth(10), 2);
  EXPECT_EQ(defects::PadWidth(150), 3);
  EXPECT_EQ(defects::DefectTargetName("/ziel/", 3, 3, "/bilder/img_0042.jpg"),
            "/ziel/Defekt003_img_0042.jpg");
  EXPECT_EQ(defects::DefectTargetName("/ziel/", 12, 1, "/b/a.jpg"), "/ziel/Defekt12_a.jpg");
}

TEST(DefectRun, LogsOnlyTheMovesThatHappened) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  WriteBytes(dir / "src/b.jpg", kBroken);
  WriteBytes(dir / "src/c.jpg", kSound);
  WriteBytes(dir / "ziel/Defekt2_b.jpg", "already there");
  const auto result =
      defects::RunDefectSearch({dir / "src/a.jpg", dir / "src/b.jpg", dir / "src/c.jpg"},
                               dir / "ziel/", defects::DefectMode::Move, QuietHooks());
  EXPECT_EQ(result.tested, 3);
  EXPECT_EQ(result.defective, 2);
  EXPECT_EQ(result.moveList,
            (std::vector<std::string>{dir / "src/a.jpg", dir / "ziel/Defekt1_a.jpg"}));
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt2_b.jpg"), "already there");
  EXPECT_EQ(ReadBytes(dir / "src/b.jpg"), kBroken);
}

TEST(DefectRun, AnUnreadableFileEndsTheRunAndKeepsTheMovesBeforeIt) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  testsupport::MakeFolders(dir / "src/b.jpg");  // a folder where a file was collected
  WriteBytes(dir / "src/c.jpg", kBroken);
  testsupport::MakeFolders(dir / "ziel");
  const auto result =
      defects::RunDefectSearch({dir / "src/a.jpg", dir / "src/b.jpg", dir / "src/c.jpg"},
                               dir / "ziel/", defects::DefectMode::Move, QuietHooks());
  EXPECT_EQ(result.readError, "Datei " + dir / "src/b.jpg" +
                                  " kann nicht ge\xC3\xB6"
                                  "ffnet werden");
  EXPECT_EQ(result.tested, 1);
  EXPECT_EQ(result.moveList,
            (std::vector<std::string>{dir / "src/a.jpg", dir / "ziel/Defekt1_a.jpg"}));
  EXPECT_EQ(ReadBytes(dir / "src/c.jpg"), kBroken);
}

TEST(DefectRun, NeverMovesAFileWhosePathHoldsALineBreak) {
  TempDir dir;
  WriteBytes(dir / "src/zwei\nzeilen.jpg", kBroken);
  WriteBytes(dir / "src/cr\rname.jpg", kBroken);
  WriteBytes(dir / "src/gut.jpg", kBroken);
  testsupport::MakeFolders(dir / "ziel");
  const auto result = defects::RunDefectSearch(
      {dir / "src/zwei\nzeilen.jpg", dir / "src/cr\rname.jpg", dir / "src/gut.jpg"}, dir / "ziel/",
      defects::DefectMode::Move, QuietHooks());
  EXPECT_EQ(result.defective, 3);
  EXPECT_TRUE(Exists(dir / "src/zwei\nzeilen.jpg"));
  EXPECT_TRUE(Exists(dir / "src/cr\rname.jpg"));
  EXPECT_EQ(result.moveList,
            (std::vector<std::string>{dir / "src/gut.jpg", dir / "ziel/Defekt3_gut.jpg"}));
}

TEST(DefectRun, CopiesNeverOverwrite) {
  TempDir dir;
  WriteBytes(dir / "src/a.jpg", kBroken);
  WriteBytes(dir / "ziel/Defekt1_a.jpg", "mine");
  const auto result = defects::RunDefectSearch({dir / "src/a.jpg"}, dir / "ziel/",
                                               defects::DefectMode::Copy, QuietHooks());
  EXPECT_EQ(result.defective, 1);
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt1_a.jpg"), "mine");
  EXPECT_TRUE(result.moveList.empty());
}

TEST(MoveLog, EveryLineEndsWithCarriageReturnAndLineFeed) {
  TempDir dir;
  defects::WriteMoveLog(dir / "log.txt", {"/a b/x.jpg", "/z/Defekt1_x.jpg"});
  EXPECT_EQ(ReadBytes(dir / "log.txt"), "/a b/x.jpg\r\n/z/Defekt1_x.jpg\r\n");
  defects::WriteMoveLog(dir / "log.txt", {});
  EXPECT_EQ(ReadBytes(dir / "log.txt"), "");
  EXPECT_THROW(defects::WriteMoveLog(dir / "missing/log.txt", {"a", "b"}), platform::FileError);
}

TEST(Undo, MovesBackEveryPairAndNeverReplacesAFile) {
  TempDir dir;
  WriteBytes(dir / "ziel/Defekt1_a.jpg", "a");
  WriteBytes(dir / "ziel/Defekt2_b.jpg", "b");
  WriteBytes(dir / "src/b.jpg", "new file in the old place");
  WriteBytes(dir / "ziel/Defekt3_c.jpg", "c");
  const std::string log = dir / "src/a.jpg" + "\r\n" + dir / "ziel/Defekt1_a.jpg" + "\r\n" +
                          dir / "src/b.jpg" + "\r\n" + dir / "ziel/Defekt2_b.jpg" + "\r\n" +
                          dir / "src/c.jpg" + "\r\n";
  WriteBytes(dir / "log.txt", log);  // the last pair is incomplete
  defects::UndoMoves(dir / "log.txt");
  EXPECT_EQ(ReadBytes(dir / "src/a.jpg"), "a");
  EXPECT_EQ(ReadBytes(dir / "src/b.jpg"), "new file in the old place");
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt2_b.jpg"), "b");
  EXPECT_EQ(ReadBytes(dir / "ziel/Defekt3_c.jpg"), "c");
  EXPECT_FALSE(Exists(dir / "src/c.jpg"));
  EXPECT_EQ(ReadBytes(dir / "log.txt"), log);
  defects::UndoMoves(dir / "no-log.txt");  // a missing log changes nothing
}

}  // namespace
