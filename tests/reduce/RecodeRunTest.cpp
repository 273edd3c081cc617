// The re-encode as one more step of the reduction run: one write per file after its cuts, in
// the work list's order from several workers, the savings of both steps counted, the files it
// must leave reported, and every file whole whenever the run ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "jpeg/LibJpeg.h"
#include "reduce/ReductionRun.h"
#include "support/JpegPictures.h"
#include "support/TempDir.h"

namespace {

using reduce::FileOutcome;
using reduce::FileReport;
using testsupport::DecodePixels;
using testsupport::EncodePicture;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using namespace std::string_literals;

// The s suffix keeps the NUL bytes inside the EXIF header; a plain literal would end after "Exif".
const std::string kExif = "Exif\0\0MM\0*"s + std::string(200, 'x');
const std::string kTrailer(64, 'T');

// A picture with an EXIF segment and a trailer for the cuts, and Huffman tables not made for it.
std::string Picture(int width) {
  return EncodePicture({.width = width, .height = 40, .segments = {{0xE1, kExif}}}) + kTrailer;
}

// Every test gets fresh folders and an empty report list. The scratch file lies in program_, apart
// from the pictures, and cutOnly_ serves the reference cuts, so neither disturbs the files under
// test.
class RecodeRunTest : public testing::Test {
 protected:
  // Returns the paths in the order of the contents. The names depend on the position alone, so a
  // second call in the same test overwrites the earlier files.
  std::vector<std::string> Make(const std::vector<std::string>& contents) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      paths.push_back(pictures_ / ("p" + std::to_string(i) + ".jpg"));
      WriteBytes(paths.back(), contents[i]);
    }
    return paths;
  }

  // The default operations must stay the same as those in CutOnly, whose result is the yardstick
  // for what the re-encode adds. With three workers files can finish out of order, which gives the
  // order checks something to catch.
  reduce::ReductionRunSettings Settings(reduce::ReductionOperations operations = {true, false,
                                                                                  true}) {
    reduce::ReductionRunSettings settings;
    settings.operations = operations;
    settings.scratchFilePath = program_ / "ZSpeicher.mrv";
    settings.recode = reduce::RecodeLosslessly;
    settings.recodeThreads = 3;
    return settings;
  }

  reduce::ReductionRunResult Run(const std::vector<std::string>& workList,
                                 const reduce::ReductionRunSettings& settings,
                                 reduce::ReductionRunHooks hooks = {}) {
    // Replaces any report hook the caller passed. The list is appended to without a lock, so
    // reports must not arrive from two threads at once, and it grows over several runs of one
    // test.
    hooks.report = [this](const FileReport& report) { reports_.push_back(report); };
    return reduce::RunReduction(workList, settings, hooks);
  }

  // What the cuts alone make of the content.
  std::string CutOnly(const std::string& content) {
    const std::string path = cutOnly_ / "c.jpg";
    WriteBytes(path, content);
    // No batch is set, so the file is replaced at once and can be read back directly. The scratch
    // file has its own name to keep it apart from that of the run.
    reduce::ReductionContext context;
    context.scratchFilePath = program_ / "other.mrv";
    reduce::ReduceFile(path, {true, false, true}, context);
    return ReadBytes(path);
  }

  TempDir pictures_;
  TempDir copies_;
  TempDir program_;
  TempDir cutOnly_;
  std::vector<FileReport> reports_;
};

TEST_F(RecodeRunTest, ReEncodesAfterTheCutsInTheWorkListsOrderAndCountsBothSavings) {
  const std::string arithmetic =
      EncodePicture({.width = 64, .height = 40, .segments = {{0xE1, kExif}}, .arithmetic = true}) +
      kTrailer;
  std::vector<std::string> contents;
  for (int width = 40; width < 200; width += 16) contents.push_back(Picture(width));
  // Ten widths from 40 to 184, and at index 3 a picture the re-encode refuses. Standing between
  // ordinary ones, it shows that a refusal neither stops the run nor shifts the order of the
  // reports.
  contents.insert(contents.begin() + 3, arithmetic);
  const std::vector<std::string> workList = Make(contents);

  const reduce::ReductionRunResult result = Run(workList, Settings());

  ASSERT_TRUE(result.errors.empty());
  EXPECT_EQ(result.done, static_cast<std::int32_t>(workList.size()));
  ASSERT_EQ(reports_.size(), workList.size());
  std::int64_t saved = 0;
  for (std::size_t i = 0; i < workList.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports_[i].index, i);
    // This holds for the refused picture too, because its cuts alone made it smaller.
    EXPECT_EQ(reports_[i].outcome, FileOutcome::Reduced);
    const std::string now = ReadBytes(workList[i]);
    // Measured from the original to the final file, so the figure has to contain the cuts and the
    // re-encode together.
    EXPECT_EQ(reports_[i].saved, static_cast<std::int64_t>(contents[i].size() - now.size()));
    saved += reports_[i].saved;
    EXPECT_EQ(DecodePixels(now), DecodePixels(contents[i]));
    EXPECT_EQ(now.find("Exif"), std::string::npos);
    if (i == 3) {
      EXPECT_EQ(now, CutOnly(arithmetic));
      EXPECT_EQ(reports_[i].notOptimised, "nicht optimiert: arithmetisch kodiert");
    } else {
      // Smaller than the cuts alone make it, which proves that the re-encode took part.
      EXPECT_LT(now.size(), CutOnly(contents[i]).size());
      EXPECT_EQ(reports_[i].notOptimised, "");
    }
  }
  EXPECT_EQ(result.BytesSaved, saved);
}

TEST_F(RecodeRunTest, ReEncodesWithoutCutsAndIntoCopiesLeavingTheOriginals) {
  const std::vector<std::string> contents = {Picture(48), Picture(96)};
  const std::vector<std::string> workList = Make(contents);
  // With all cuts off, the re-encode is the only step that can save anything, and the EXIF segment
  // and the trailer have to come through.
  reduce::ReductionRunSettings settings = Settings({false, false, false});
  settings.copyTargetDir = copies_.Path();

  const reduce::ReductionRunResult result = Run(workList, settings);

  ASSERT_TRUE(result.errors.empty());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(ReadBytes(workList[i]), contents[i]);
    const std::string copy = ReadBytes(copies_ / ("p" + std::to_string(i) + ".jpg"));
    EXPECT_LT(copy.size(), contents[i].size());
    EXPECT_EQ(DecodePixels(copy), DecodePixels(contents[i]));
    EXPECT_NE(copy.find("Exif"), std::string::npos);
    EXPECT_EQ(copy.substr(copy.size() - kTrailer.size()), kTrailer);
  }
}

TEST_F(RecodeRunTest, AFileListedTwiceIsReEncodedOnceAndReadTheSecondTimeInItsNewState) {
  const std::vector<std::string> paths = Make({Picture(64)});
  // The second visit must wait for the first one's new file. Reading the old bytes, it would
  // re-encode them again and count the same saving twice.
  const reduce::ReductionRunResult result = Run({paths[0], paths[0]}, Settings());
  ASSERT_TRUE(result.errors.empty());
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_GT(reports_[0].saved, 0);
  // The file is already cut and re-encoded by now, so nothing is left to gain.
  EXPECT_EQ(reports_[1].saved, 0);
  EXPECT_EQ(result.BytesSaved, reports_[0].saved);
}

TEST_F(RecodeRunTest, AStopLeavesTheFilesAfterItsTurnAsTheyWereAndTheOthersNew) {
  std::vector<std::string> contents;
  for (int width = 40; width < 250; width += 10) contents.push_back(Picture(width));
  const std::vector<std::string> workList = Make(contents);
  reduce::ReductionRunHooks hooks;
  int turns = 0;
  // Answers yes to the second question only and no to any later one, so the run has to remember
  // the request. The counter has no lock and relies on the questions coming one at a time.
  hooks.stopRequested = [&turns] { return ++turns == 2; };

  const reduce::ReductionRunResult result = Run(workList, Settings(), hooks);

  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.done, 2);
  for (std::size_t i = 0; i < workList.size(); ++i) {
    const std::string now = ReadBytes(workList[i]);
    // The 21 pictures are shared among three workers, so some behind the second may already be in
    // work when the stop comes. Such results must be dropped, and those files stay byte for byte
    // as they were.
    if (i < 2) {
      EXPECT_LT(now.size(), contents[i].size());
      EXPECT_EQ(DecodePixels(now), DecodePixels(contents[i]));
    } else {
      EXPECT_EQ(now, contents[i]) << i;
    }
  }
}

// The pictures re-encoded at the same time never take more than the budget together; one that
// alone is above it still runs, alone. Each re-encode waits a while for a further one to begin,
// so that one the budget should have held back shows.
TEST_F(RecodeRunTest, PicturesInFlightStayWithinTheMemoryBudget) {
  const std::string content = Picture(96);
  const std::string cut = CutOnly(content);
  // Taken from the cut content, because that is what the run hands to the re-encode; the footprint
  // of the original would set a different budget.
  const std::int64_t footprint =
      reduce::RecodeFootprint({reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()});
  // A budget of 1 byte is below any picture, so they must run singly; twice the footprint admits
  // two. Three workers are at hand, so a budget that was ignored could show as three at once.
  const struct {
    const char* name;
    std::int64_t budget;
    int atOnce;
  } cases[] = {{"BelowOnePicture", 1, 1}, {"TwoPictures", 2 * footprint, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's list would otherwise still hold the five reports of the previous case and fail
    // the count below.
    reports_.clear();
    const std::vector<std::string> workList = Make(std::vector<std::string>(5, content));
    reduce::ReductionRunSettings settings = Settings();
    settings.recodeBudgetBytes = c.budget;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    settings.recode = [&](std::span<const std::uint8_t> bytes, const reduce::RecodeSettings& s) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        most = std::max(most, ++running);
        changed.notify_all();
        // Waiting releases the mutex so that others can enter. If the budget holds, the condition
        // stays false and the full 200 ms pass; one picture too many ends the wait early and is
        // already recorded in most.
        changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return running > c.atOnce; });
      }
      // Runs outside the lock, or the mutex itself would keep the re-encodes apart.
      reduce::RecodeResult result = reduce::RecodeLosslessly(bytes, s);
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      return result;
    };

    const reduce::ReductionRunResult result = Run(workList, settings);

    ASSERT_TRUE(result.errors.empty());
    // An upper bound only: how many really overlap depends on the scheduling.
    EXPECT_LE(most, c.atOnce);
    ASSERT_EQ(reports_.size(), workList.size());
    for (const std::string& path : workList) {
      const std::string now = ReadBytes(path);
      EXPECT_LT(now.size(), cut.size());
      EXPECT_EQ(DecodePixels(now), DecodePixels(content));
    }
  }
}

// The estimate never falls short of the coefficients the library holds for the picture, twice.
TEST(RecodeFootprint, CoversTheCoefficientsOfEveryKindOfPicture) {
  const testsupport::PictureKind kinds[] = {
      {.width = 96, .height = 64},
      {.width = 17, .height = 9},
      {.width = 1, .height = 1},
      {.width = 96, .height = 64, .fullChroma = true},
      {.width = 33, .height = 47, .grey = true},
      {.width = 40, .height = 24, .ycck = true},
      {.width = 50, .height = 30, .progressive = true},
  };
  for (const testsupport::PictureKind& kind : kinds) {
    SCOPED_TRACE(testing::Message() << kind.width << "x" << kind.height);
    const std::string file = EncodePicture(kind);
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(file.data()),
                                              file.size()};
    jpeg::Decompressor reader;
    ASSERT_TRUE(reader.ReadHeader(bytes));
    const jpeg_decompress_struct& info = reader.info();
    std::int64_t blocks = 0;
    for (int ci = 0; ci < info.num_components; ++ci) {
      const jpeg_component_info& component = info.comp_info[ci];
      // The library keeps whole MCUs, so block counts are rounded up to the sampling factor: 3
      // blocks at factor 2 give (3 + 2 - 1) / 2 * 2 = 4. Without this the expected amount would be
      // too low for pictures with odd edges.
      const auto roundUp = [](std::int64_t n, std::int64_t m) { return (n + m - 1) / m * m; };
      blocks += roundUp(component.width_in_blocks, component.h_samp_factor) *
                roundUp(component.height_in_blocks, component.v_samp_factor);
    }
    // Two sets of coefficients and three times the file's bytes are the least the estimate may
    // give; anything above is accepted.
    EXPECT_GE(reduce::RecodeFootprint(bytes),
              2 * blocks * static_cast<std::int64_t>(sizeof(JBLOCK)) +
                  3 * static_cast<std::int64_t>(file.size()));
  }
  // Bytes without a frame header are refused at once, holding no more than themselves.
  const std::vector<std::uint8_t> text(1000, 'x');
  EXPECT_GE(reduce::RecodeFootprint(text), 3000);
}

// Killed at whatever moment, the run leaves each file as it was or as it was to become.
TEST_F(RecodeRunTest, ARunKilledAnywhereLeavesEveryFileWhole) {
  std::vector<std::string> contents;
  for (int width = 200; width < 520; width += 8) contents.push_back(Picture(width));
  const std::vector<std::string> workList = Make(contents);
  std::vector<std::string> expected;
  {
    // A run left to finish gives the expected new state of each file. This relies on equal input
    // giving equal bytes, whatever the timing of the workers.
    TempDir reference;
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      copies.push_back(reference / ("p" + std::to_string(i) + ".jpg"));
      WriteBytes(copies.back(), contents[i]);
    }
    Run(copies, Settings());
    for (const std::string& copy : copies) expected.push_back(ReadBytes(copy));
  }
  for (const int delayMs : {10, 30, 50, 70, 90, 110}) {
    // Puts all 40 originals back, since the round before may have replaced some of them.
    for (std::size_t i = 0; i < workList.size(); ++i) WriteBytes(workList[i], contents[i]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      reduce::RunReduction(workList, Settings(), {});
      // _exit skips the destructors and exit handlers; a normal return would let the child go on
      // through the test and remove the folders its parent still uses.
      _exit(0);
    }
    usleep(delayMs * 1000);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so no write can come between the reads below. A child
    // that finished before the kill is collected here as well.
    waitpid(child, &status, 0);
    for (std::size_t i = 0; i < workList.size(); ++i) {
      const std::string now = ReadBytes(workList[i]);
      // The two whole states are the only ones allowed. EXPECT_TRUE keeps the picture bytes out of
      // the failure message.
      EXPECT_TRUE(now == contents[i] || now == expected[i]) << delayMs << " ms, file " << i;
    }
  }
}

}  // namespace
