// The one-pass reduction of a file must leave everything exactly as the single operations,
// called one after another, do.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SegmentBytes.h"
#include "platform/FileSystem.h"
#include "reduce/SegmentRemoval.h"
#include "support/TempDir.h"

namespace {

using namespace reducetest;
using namespace std::string_literals;
using testsupport::Exists;
using testsupport::MakeFolders;
using testsupport::MakeReadOnly;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

std::string Repeated(const std::string& part, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += part;
  return all;
}

// The name becomes part of a test name and of a file name, so it must be unique and made of
// letters, digits or underscores.
struct FileCase {
  const char* name;
  std::string content;
};

std::vector<FileCase> Files() {
  const std::string soi = kStartOfImage;
  const std::string app0 = Segment(0xE0, "JFIF\0\x01\x02"s);
  const std::string rest = Filler(3000) + kEndOfImage;
  const std::string trailing(700, '\x44');
  // Segment with a number adds four bytes of marker and length, so NineteenBytes is 2 + 6 + 9 + 2.
  // In PairAcrossCut the cut brings a lone FF next to E1, forming a new marker.
  // EndOfImageMovedOutOfBackWindowByCut has its end marker at 750 of 1000 bytes, and at 650 of 900
  // after the cut. The 0xFFFF lengths reach past the end of the file.
  return {
      {"Empty", ""},
      {"NineteenBytes", soi + Segment(0xE1, 2) + Filler(9) + kEndOfImage},
      {"TwentySixBytes", Filler(20) + kEndOfImage + "\x44\x44\x44\x44"},
      {"CameraPicture", soi + app0 + Segment(0xE1, 1500) + Segment(0xE2, 300) +
                            Segment(0xFE, "comment") + Segment(0xDB, 64) + Filler(40000) +
                            kEndOfImage + trailing},
      {"NothingToCut", soi + app0 + rest},
      {"TwoCommentsAroundSegment", soi + Segment(0xFE, "first") + Segment(0xE1, 20) +
                                       Segment(0xFE, "second") + rest + trailing},
      {"NoEndOfImageMarker", soi + app0 + Segment(0xE1, 10) + Filler(3000)},
      {"ApplicationSegmentPastTheEndThenComment",
       soi + MarkerWithLength(0xE1, 0xFFFF) + Segment(0xFE, 10) + rest + trailing},
      {"CutThenSegmentPastTheEnd",
       soi + Segment(0xE1, 6) + MarkerWithLength(0xE2, 0xFFFF) + Segment(0xFE, 10) + rest},
      {"CommentPastTheEndAfterCut",
       soi + Segment(0xE1, 6) + MarkerWithLength(0xFE, 0xFFFF) + rest + trailing},
      {"PairAcrossCut", soi + "\xFF" + Segment(0xE1, "") + "\xE1\x00\x04\xAA\xBB"s + rest},
      {"CommentMovedIntoWindowByCut",
       ImageOfSize(soi + Segment(0xE1, 100) + Segment(0xFE, 10), 1000)},
      {"EndOfImageMovedOutOfBackWindowByCut",
       soi + Segment(0xE1, 96) + Filler(750 - 102) + kEndOfImage + Filler(248)},
      {"ManyTinySegments",
       soi + Repeated(Segment(0xE1, ""), 300) + Filler(6000) + kEndOfImage + "tail"},
      {"ChainOfZeroLengths", soi + Repeated(MarkerWithLength(0xE1, 0), 150) + rest},
      {"SegmentAtOffsetZero", Segment(0xE1, 10) + Segment(0xFE, 10) + Filler(500) + kEndOfImage},
      {"SegmentEndingAtTheEnd", soi + Segment(0xE1, 96)},
      {"FillByteBeforeCutSegments", soi + app0 + "\xFF"s + Segment(0xE1, 2) + "\xFF\xFF"s +
                                        Segment(0xFE, 4) + "\xEE\x00\x40"s + rest + trailing},
      {"AdobeSegmentBetweenOthers", soi + Segment(0xE2, 8) +
                                        Segment(0xEE, "Adobe\x00\x64\x00\x00\x00\x00\x01"s) +
                                        Segment(0xEE, 8) + Segment(0xFE, 4) + rest + trailing},
      {"ScanThenTrailerHoldingPairs", soi + Segment(0xE1, 10) + Segment(0xFE, 4) +
                                          Segment(0xDA, 10) + "\xFF\x00\xFF\xD1"s + rest +
                                          "trailer" + kEndOfImage + "tail" + kEndOfImage + "end"},
      {"PairsInsideApplicationZeroData",
       soi + Segment(0xE0, "JFIF\0\xFF\xFE\x00\x04\xAA\xBB\xFF\xE1\x00\x02"s) + rest + trailing},
  };
}

struct Condition {
  const char* name;
  bool readOnly;
  bool scratchCreatable;
};

// All four combinations, so that the two ways of failing are also tried together, where the order
// of the steps decides which error comes first.
const Condition kConditions[] = {
    {"writable", false, true},
    {"read-only", true, true},
    {"scratch file cannot be created", false, false},
    {"read-only, scratch file cannot be created", true, false},
};

// What a run leaves behind.
struct Outcome {
  std::string error;
  std::string file;
  std::optional<std::string> scratch;  // nothing: there is no scratch file
  std::int64_t saved = 0;
};

// Written before the run, so that a scratch file left alone can be told from one rewritten, and
// old bytes behind a shorter new content would show.
const std::string kOldScratch(5000, 'S');

// An error's text with the run's own folder left out, so that runs in two folders compare.
std::string WithoutFolder(std::string text, const std::string& folder) {
  if (const auto at = text.find(folder); at != std::string::npos) text.erase(at, folder.size());
  return text;
}

// The reference for ReduceFile. Each operation reads the file as the one before left it, and all
// share one context, so the savings add up. An exception from one keeps the later ones from
// running.
void OneAfterAnother(const std::string& path, const reduce::ReductionOperations& operations,
                     reduce::ReductionContext& context) {
  if (operations.applicationSegments) reduce::RemoveApplicationSegments(path, context);
  if (operations.comment) reduce::RemoveCommentSegment(path, context);
  if (operations.trailingData) reduce::RemoveTrailingData(path, context);
}

// folder must end in a slash, as names are simply appended. The picture is written before it is
// made read-only, and run sees only the path and the context.
Outcome RunIn(const std::string& folder, const std::string& content, const Condition& condition,
              const std::function<void(const std::string&, reduce::ReductionContext&)>& run) {
  MakeFolders(folder);
  const std::string path = folder + "a.jpg";
  WriteBytes(path, content);
  if (condition.readOnly) MakeReadOnly(path);
  reduce::ReductionContext context;
  // Without a creatable scratch file the path leads into "missing/", a folder that is not made
  // here, so opening the file fails.
  context.scratchFilePath =
      folder + (condition.scratchCreatable ? "" : "missing/") + "ZSpeicher.mrv";
  if (condition.scratchCreatable) WriteBytes(context.scratchFilePath, kOldScratch);

  Outcome outcome;
  try {
    run(path, context);
  } catch (const platform::FileError& error) {
    outcome.error = WithoutFolder(error.what(), folder);
  }
  // Read after a failure too, so a run that breaks off halfway must leave the same state in both
  // variants.
  outcome.file = ReadBytes(path);
  if (Exists(context.scratchFilePath)) outcome.scratch = ReadBytes(context.scratchFilePath);
  outcome.saved = context.BytesSaved;
  return outcome;
}

class ReduceFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReduceFileTest, LeavesTheSameAsTheOperationsOneAfterAnother) {
  TempDir dir;
  int runs = 0;
  for (int mask = 0; mask < 8; ++mask) {
    // Each bit switches one operation: mask 5 turns on the first and the third, mask 0 none, so
    // even a run without work is compared.
    const reduce::ReductionOperations operations{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
    SCOPED_TRACE("operations " + std::to_string(mask));
    for (const Condition& condition : kConditions) {
      SCOPED_TRACE(condition.name);
      // Eight masks under four conditions make 32 rounds. Each has its own folder, so no read-only
      // file or scratch content carries over.
      const std::string folder = dir / (std::to_string(runs++) + "/");
      const Outcome single = RunIn(
          folder + "single/", GetParam().content, condition,
          [&](const auto& path, auto& context) { OneAfterAnother(path, operations, context); });
      const Outcome combined = RunIn(
          folder + "combined/", GetParam().content, condition,
          [&](const auto& path, auto& context) { reduce::ReduceFile(path, operations, context); });
      // The texts are compared as well, so both variants must fail at the same step and not merely
      // both fail.
      EXPECT_EQ(combined.error, single.error);
      EXPECT_EQ(combined.file, single.file);
      EXPECT_EQ(combined.scratch, single.scratch);
      EXPECT_EQ(combined.saved, single.saved);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReduceFileTest, ::testing::ValuesIn(Files()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(ReduceFileInABatch, LeavesTheSameFilesAndScratchFileAsOneFileAtATime) {
  TempDir dir;
  std::vector<std::string> names;
  for (const FileCase& file : Files()) names.push_back(file.name + ".jpg"s);
  // 251 characters and the four of ".jpg" make 255, so a temporary name formed by lengthening this
  // one would not fit.
  names.back() = std::string(251, 'n') + ".jpg";  // the longest name a file system allows
  struct Run {
    std::string folder;
    platform::ReplacementBatch batch;
    reduce::ReductionContext context;
  } direct{dir / "direct/", {}, {}}, batched{dir / "batched/", {}, {}};
  // The pointer is set once both objects stand in their final place. direct keeps no batch, so its
  // files are replaced at each call.
  batched.context.batch = &batched.batch;
  for (Run* run : {&direct, &batched}) {
    run->context.scratchFilePath = run->folder + "ZSpeicher.mrv";
    WriteBytes(run->context.scratchFilePath, kOldScratch);
    for (std::size_t i = 0; i < names.size(); ++i)
      WriteBytes(run->folder + names[i], Files()[i].content);
    for (std::size_t i = 0; i < names.size(); ++i) {
      reduce::ReduceFile(run->folder + names[i], {true, true, true}, run->context);
      // Commits after indexes 4, 9, 14 and 19, so the last of the 21 files is still pending after
      // the loop. Were the number of cases a multiple of five, that file would be committed here
      // and the check below would fail.
      if (run == &batched && i % 5 == 4)
        reduce::CommitBatch(run->context, platform::RenameFlush::WithTheNextCommit);
    }
  }
  EXPECT_EQ(ReadBytes(batched.folder + names.back()), Files().back().content)
      << "changed before the commit";
  reduce::CommitBatch(batched.context);

  for (const auto& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_EQ(ReadBytes(batched.folder + name), ReadBytes(direct.folder + name));
  }
  // Both runs must end with the bytes of the same last write, so the batch has to keep the order
  // of the scratch writes.
  EXPECT_EQ(ReadBytes(batched.context.scratchFilePath), ReadBytes(direct.context.scratchFilePath));
  EXPECT_EQ(batched.context.BytesSaved, direct.context.BytesSaved);
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(batched.folder, entries));
  // The pictures and the scratch file are all that may remain; a temporary file left by the batch
  // would raise the count.
  EXPECT_EQ(entries.size(), names.size() + 1);
}

}  // namespace

namespace {

TEST(ReduceFileInABatch, AFileNotReplacedStaysFreeForTheNextVisitWhileItsScratchBytesWait) {
  TempDir dir;
  const std::string path = dir / "a.jpg";
  // The segment states a length of 0. Nothing is taken from the picture, yet the visit produces
  // scratch content, so the batch has scratch bytes waiting without a replacement for this path.
  const std::string content = kStartOfImage + MarkerWithLength(0xE1, 0) + Filler(500);
  WriteBytes(path, content);
  platform::ReplacementBatch batch;
  reduce::ReductionContext context;
  context.scratchFilePath = dir / "ZSpeicher.mrv";
  context.batch = &batch;
  reduce::ReduceFile(path, {true, false, false}, context);
  // The path comes up again before any commit. Waiting scratch bytes alone must not make the batch
  // treat the file as already taken.
  EXPECT_NO_THROW(reduce::ReduceFile(path, {true, false, false}, context));
  reduce::CommitBatch(context);
  // The start marker stands there once, although two visits produced it: the later content
  // replaces the earlier and is not appended.
  EXPECT_EQ(ReadBytes(context.scratchFilePath), kStartOfImage);
  EXPECT_EQ(ReadBytes(path), content);
}

}  // namespace
