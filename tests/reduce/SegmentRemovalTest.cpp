/*
 * Runs the segment and trailer cuts on JPEG-like files put together byte by byte, then compares
 * the whole file left behind, the running count of saved bytes and the scratch file with what is
 * expected. Most tests loop over a table or a list of operations and hand each entry to one
 * dispatcher, so the separate cuts and the combined pass meet the same checks. The fixture's
 * folder, context and picture path are shared by all rounds of a test, which is why loops rewrite
 * the files and reset the count where an earlier round could show through. Failure tests compare
 * error texts and then prove that the original bytes are still there.
 */
#include "reduce/SegmentRemoval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/JpegPictures.h"
#include "SegmentBytes.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace {

using namespace reducetest;
using namespace testsupport;
using namespace std::string_literals;
using testsupport::Exists;
using testsupport::MakeReadOnly;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Makes the operation a plain value, so that a table row can name it and one test body can run
// them all.
enum class Operation { ApplicationSegments, Comment, TrailingData, AllInOnePass };

// Each case returns the void call directly, so no break is needed and no case can run into the
// next. Errors are not caught here: they pass through to the caller, which may collect them with
// ErrorOf.
void Apply(Operation operation, const std::string& path, reduce::ReductionContext& context) {
  switch (operation) {
    case Operation::ApplicationSegments:
      return reduce::RemoveApplicationSegments(path, context);
    case Operation::Comment:
      return reduce::RemoveCommentSegment(path, context);
    case Operation::TrailingData:
      return reduce::RemoveTrailingData(path, context);
    case Operation::AllInOnePass:
      // All three reductions are asked for at once, so this one call must give what the separate
      // cuts would give together.
      return reduce::ReduceFile(path, {true, true, true}, context);
  }
}

// The text of the error `action` raises, empty when it raises none.
std::string ErrorOf(const std::function<void()>& action) {
  // Only platform::FileError is turned into text. Another exception type passes through and fails
  // the test, so an unexpected kind of error can't be taken for the expected one.
  try {
    action();
  } catch (const platform::FileError& error) {
    return error.what();
  }
  return {};
}

// Longer than every result below, so a scratch file that is appended to rather than made anew
// shows.
const std::string kUntouchedScratch(5000, 'S');

// GoogleTest builds a new fixture for each test, so the folder, the context and its count start
// fresh per test, but not per round of a loop inside a test.
class SegmentRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch file exists with known content before any operation runs. That is how a test
    // tells "not touched" from "written again", which a missing file could not show.
    context.scratchFilePath = dir / "ZSpeicher.mrv";
    WriteBytes(context.scratchFilePath, kUntouchedScratch);
  }
  // The write fault is set through a free function and not through the fixture, so it would
  // outlive a test that ends early. Switching it off here keeps it out of the next test.
  void TearDown() override { platform::SetWriteFaultAfterForTests(-1); }

  // The file's content after `operation` on a file holding `before`.
  std::string Reduced(Operation operation, const std::string& before) {
    // The file is written anew for each call, so a result depends on `before` alone and not on
    // what an earlier round left.
    WriteBytes(file, before);
    Apply(operation, file, context);
    return ReadBytes(file);
  }

  // Must stay declared ahead of `file`, whose initialiser uses it: members are initialised in the
  // order of their declaration.
  TempDir dir;
  reduce::ReductionContext context;
  const std::string file = dir / "a.jpg";
};

// One row of the cutting table. `saved` is given on its own and not worked out from the two
// contents in the test, so a wrong count shows even when the bytes are right.
struct CutCase {
  const char* name;
  Operation operation;
  std::string before;
  std::string after;
  std::int64_t saved;
  std::optional<std::string> scratch;  // nothing: the scratch file is not touched
};

// Builds the pieces first and joins them in the rows below. A segment made with n data bytes takes
// n + 4 in the file: two for the marker, two for the length field, then the data. The length field
// itself says n + 2.
std::vector<CutCase> CutCases() {
  const std::string soi = kStartOfImage;
  const std::string app0 = Segment(0xE0, 14);
  const std::string rest = Filler(2000) + kEndOfImage;

  // With the four bytes of marker and length these take 10, 14, 12, 24 and 16 bytes, 76 together,
  // which is what the row with all kinds expects to save.
  const std::string app1 = Segment(0xE1, 6), app2 = Segment(0xE2, 10), app12 = Segment(0xEC, 8),
                    app13 = Segment(0xED, 20), app14 = Segment(0xEE, 12);
  // The s suffix keeps the zero bytes; a plain literal would end at the first one. The data is 12
  // bytes long and its last byte, 2, is the colour transform that a decoder needs to read the
  // picture's colours rightly.
  const std::string adobe = Segment(0xEE, "Adobe\x00\x64\x00\x00\x00\x00\x02"s);
  const std::string app3 = Segment(0xE3, 4), app15 = Segment(0xEF, 4), com = Segment(0xFE, 5);
  const std::string allKinds =
      soi + app0 + app1 + app3 + app2 + app12 + app13 + app14 + app15 + com + rest;
  const std::string keptKinds = soi + app0 + app3 + app15 + com + rest;

  const std::string firstComment = Segment(0xFE, "first"), secondComment = Segment(0xFE, "second");
  // Claims 65535 bytes in files of little more than 2000, so the segment would end far past the
  // end of the file.
  const std::string pastEnd1 = MarkerWithLength(0xE1, 0xFFFF);
  const std::string pastEnd2 = MarkerWithLength(0xE2, 0xFFFF);

  // Pixels of a thumbnail that happen to read as an APP1 marker with a length.
  const std::string hidden = "\xFF\xE1\x00\x04\xAA\xBB"s;
  // The explicit 8 keeps the zero after "JFXX". The hidden bytes would pass for a whole segment of
  // six bytes: marker, length 4, two data bytes. Only stepping over the thumbnail by its own
  // length, instead of searching for the pair, leaves them alone.
  const std::string thumbnail =
      Segment(0xE0, std::string("JFXX\0\x13\x02\x02", 8) + hidden + Filler(6));
  const std::string commentHolding = Segment(0xFE, "a" + hidden + "b");

  // Filler follows the start-of-image marker directly, so there is no chain of segments to walk to
  // a scan. The trailing data cut has to go by the last end-of-image marker in the back window.
  const std::string picture = soi + Filler(1000) + kEndOfImage;
  const std::string trailing(100, '\x44');

  // Walkable pictures: tables, a scan whose data holds stuffed bytes and restart markers.
  const std::string scan = Segment(0xDB, 65) + Segment(0xC0, 15) + Segment(0xC4, 30) +
                           Segment(0xDA, 10) + "\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xD7"s;
  // A stuffed FF 00 stands right before the end marker, so the walk must pass over the first FF
  // pair and still see the next one.
  const std::string walkable = soi + app0 + scan + Filler(900) + "\xFF\x00"s + kEndOfImage;
  // The scan data is followed by another table and a second scan, so the walk has to go back from
  // scan data to segments and into scan data again. The three extra FF bytes before the end marker
  // belong to the picture and must stay.
  const std::string twoScans = soi + scan + Filler(300) + Segment(0xC4, 20) + Segment(0xDA, 8) +
                               Filler(300) + "\xFF\xFF\xFF"s + kEndOfImage;
  // Pairs that straddle the walk's reads of 64 KiB, the end-of-image pair among them.
  const std::string beforeFirstEdge = soi + scan + Filler(65535 - 2 - scan.size());
  // The first part is 65535 bytes long, so FF is the last byte of the first 64 KiB and its 00 the
  // first byte of the next. The second filler ends at 131071, which puts the end marker's FF at
  // that offset and its D9 at 131072, across the second edge.
  const std::string longScan =
      beforeFirstEdge + "\xFF\x00"s + Filler(131071 - beforeFirstEdge.size() - 2) + kEndOfImage;
  // Its last end-of-image pair lies four bytes before the end, so a search from the back would cut
  // only "moov". Expecting the whole trailer to go proves that the picture's own end was found
  // from the front.
  const std::string trailerWithPairs =
      "ftyp" + kStartOfImage + Filler(50) + kEndOfImage + "mdat\xFF\x00" + kEndOfImage + "moov";
  // At 3004 bytes behind a picture of 1069, the picture's end marker lies far ahead of the last
  // quarter of the file, so only the walk can reach it.
  const std::string longTrailer = "ftyp" + Filler(3000);
  // A length of 1 can't even cover the two bytes of the length field, so the chain breaks here.
  // The end marker after it is left for the search in the back window.
  const std::string brokenAfterScan =
      Filler(300) + MarkerWithLength(0xC4, 1) + Filler(600) + kEndOfImage;

  // The start marker takes 2 bytes and the first segment 48, which puts the APP1 segment at offset
  // 50. In a file of 1000 bytes the front window's last pair offset is 49.
  const std::string beyondWindow = ImageOfSize(soi + Segment(0xE0, 44) + app1, 1000);

  // The last column tells how far an operation got. No value means that nothing made it open the
  // scratch file, as in all the trailing data rows. A scratch file holding just the start-of-image
  // marker, with the file unchanged, means that a segment of the wanted kind was found and the
  // front copied before its length proved unusable. After a finished front cut the scratch file
  // equals the new file.
  return {
      {"graphics program kinds go, APP0, APP3, APP15 and comment stay",
       Operation::ApplicationSegments, allKinds, keptKinds,
       static_cast<std::int64_t>(allKinds.size() - keptKinds.size()), keptKinds},
      {"three segments removed in turn", Operation::ApplicationSegments,
       soi + app1 + app2 + app13 + rest, soi + rest,
       static_cast<std::int64_t>(app1.size() + app2.size() + app13.size()), soi + rest},
      {"marker just beyond the window stays", Operation::ApplicationSegments, beyondWindow,
       beyondWindow, 0, std::nullopt},
      {"only the first of two comments", Operation::Comment,
       soi + firstComment + secondComment + rest, soi + secondComment + rest,
       static_cast<std::int64_t>(firstComment.size()), soi + secondComment + rest},
      {"comment removal leaves application segments", Operation::Comment, soi + app1 + rest,
       soi + app1 + rest, 0, std::nullopt},
      {"no start-of-image marker, no front cut", Operation::ApplicationSegments,
       Segment(0xE1, 10) + Filler(500), Segment(0xE1, 10) + Filler(500), 0, std::nullopt},
      {"segment ending at the end of the file", Operation::ApplicationSegments,
       soi + Segment(0xE1, 96), soi, 100, soi},
      {"length past the end stops everything", Operation::ApplicationSegments,
       soi + pastEnd1 + app2 + rest, soi + pastEnd1 + app2 + rest, 0, soi},
      {"a cut, then a length past the end", Operation::ApplicationSegments,
       soi + app1 + pastEnd2 + app13 + rest, soi + pastEnd2 + app13 + rest, 10, soi},
      {"pair inside a thumbnail's data stays, the segment after it goes",
       Operation::ApplicationSegments, soi + thumbnail + app1 + rest, soi + thumbnail + rest,
       static_cast<std::int64_t>(app1.size()), soi + thumbnail + rest},
      {"pair inside a comment stays", Operation::ApplicationSegments, soi + commentHolding + rest,
       soi + commentHolding + rest, 0, std::nullopt},
      {"length below two cuts nothing", Operation::Comment, soi + MarkerWithLength(0xFE, 1) + rest,
       soi + MarkerWithLength(0xFE, 1) + rest, 0, soi},
      {"another segment's length past the end ends the walk", Operation::ApplicationSegments,
       soi + MarkerWithLength(0xE0, 0xFFFF) + app1 + rest,
       soi + MarkerWithLength(0xE0, 0xFFFF) + app1 + rest, 0, std::nullopt},
      {"fill bytes and a restart marker on the chain, the fill bytes going with the cut",
       Operation::ApplicationSegments,
       soi + "\xFF\xFF"s + app0 + "\xFF\xD0"s + "\xFF\xFF"s + app1 + app14 + rest,
       soi + "\xFF\xFF"s + app0 + "\xFF\xD0"s + rest,
       static_cast<std::int64_t>(2 + app1.size() + app14.size()),
       soi + "\xFF\xFF"s + app0 + "\xFF\xD0"s + rest},
      // Left behind, the fill byte would read as a marker with what followed the cut segment.
      {"fill byte before a cut segment where the chain breaks after it",
       Operation::ApplicationSegments, soi + app0 + "\xFF"s + app1 + "\xEE\x00\x40"s + rest,
       soi + app0 + "\xEE\x00\x40"s + rest, static_cast<std::int64_t>(1 + app1.size()),
       soi + app0 + "\xEE\x00\x40"s + rest},
      {"fill byte before a cut comment", Operation::Comment,
       soi + "\xFF"s + com + "\xFE\x00\x40"s + rest, soi + "\xFE\x00\x40"s + rest,
       static_cast<std::int64_t>(1 + com.size()), soi + "\xFE\x00\x40"s + rest},
      {"Adobe's APP14 tells the colour transform and stays, other APP14 segments go",
       Operation::ApplicationSegments, soi + adobe + app14 + Segment(0xEE, "Adob") + app1 + rest,
       soi + adobe + rest, static_cast<std::int64_t>(app14.size() + 8 + app1.size()),
       soi + adobe + rest},
      {"an Adobe segment whose length runs past the end ends the walk, nothing cut",
       Operation::ApplicationSegments, soi + MarkerWithLength(0xEE, 0xFFFF) + "Adobe"s + rest,
       soi + MarkerWithLength(0xEE, 0xFFFF) + "Adobe"s + rest, 0, std::nullopt},
      {"the walk ends at the start of scan", Operation::ApplicationSegments,
       soi + Segment(0xDA, 10) + app1 + rest, soi + Segment(0xDA, 10) + app1 + rest, 0,
       std::nullopt},
      {"100 bytes after the last end-of-image marker", Operation::TrailingData, picture + trailing,
       picture, 100, std::nullopt},
      {"ends with its end-of-image marker", Operation::TrailingData, picture, picture, 0,
       std::nullopt},
      {"only marker before the back window", Operation::TrailingData,
       soi + Filler(100) + kEndOfImage + Filler(400), soi + Filler(100) + kEndOfImage + Filler(400),
       0, std::nullopt},
      {"26 bytes with the marker at offset 20", Operation::TrailingData,
       Filler(20) + kEndOfImage + "\x44\x44\x44\x44", Filler(20) + kEndOfImage, 4, std::nullopt},
      {"trailer holding end-of-image pairs goes whole", Operation::TrailingData,
       walkable + trailerWithPairs, walkable, static_cast<std::int64_t>(trailerWithPairs.size()),
       std::nullopt},
      {"trailer longer than the picture, no pair in the back window", Operation::TrailingData,
       walkable + longTrailer, walkable, static_cast<std::int64_t>(longTrailer.size()),
       std::nullopt},
      {"two scans, fill bytes before the end marker", Operation::TrailingData,
       twoScans + trailerWithPairs, twoScans, static_cast<std::int64_t>(trailerWithPairs.size()),
       std::nullopt},
      {"scan data across the walk's reads", Operation::TrailingData, longScan + trailerWithPairs,
       longScan, static_cast<std::int64_t>(trailerWithPairs.size()), std::nullopt},
      {"an appended picture ending with its marker stays", Operation::TrailingData,
       walkable + walkable, walkable + walkable, 0, std::nullopt},
      {"a broken chain after the scan: the last marker of the back window", Operation::TrailingData,
       soi + scan + brokenAfterScan + "cdef", soi + scan + brokenAfterScan, 4, std::nullopt},
      {"an end-of-image marker before any scan ends no picture: the last marker of the back "
       "window",
       Operation::TrailingData, soi + app0 + kEndOfImage + walkable + "cdef",
       soi + app0 + kEndOfImage + walkable, 4, std::nullopt},
      {"no start-of-image marker: the last marker of the back window", Operation::TrailingData,
       picture + "ab" + kEndOfImage + "cdef", picture + "ab" + kEndOfImage, 4, std::nullopt},
  };
}

// Checks three things per row, because each can be wrong while the others are right: the file's
// bytes, the count and the scratch file.
TEST_F(SegmentRemovalTest, CutsExactlyTheSegmentsFound) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    // An earlier row may have written the scratch file, which would make a row that expects it
    // untouched fail.
    WriteBytes(context.scratchFilePath, kUntouchedScratch);
    // Operations add to the count and don't set it, so without the reset each row would carry the
    // savings of those before it.
    context.BytesSaved = 0;

    // Has to come first: this call runs the operation whose count and scratch file the next two
    // checks look at.
    EXPECT_EQ(Reduced(c.operation, c.before), c.after);
    EXPECT_EQ(context.BytesSaved, c.saved);
    EXPECT_EQ(ReadBytes(context.scratchFilePath), c.scratch.value_or(kUntouchedScratch));
  }
}

// The cuts of real pictures: what decoders need stays, so every pixel decodes as before.
TEST_F(SegmentRemovalTest, RealPicturesDecodeAsBefore) {
  // Three application segments of kinds that go and one comment. An APP14 segment that doesn't
  // begin with "Adobe" is among them, so a rule that kept every APP14 would fail here.
  const std::vector<std::pair<int, std::string>> segments = {
      {0xE1, "Exif\0\0"s + Filler(40)},
      {0xE2, "ICC_PROFILE\0"s + Filler(20)},
      {0xEE, "Other"},
      {0xFE, "made here"},
  };
  // The last end-of-image pair stands just before "free", so cutting at the last pair would save 4
  // bytes and leave the video in place. The long run of FF reads as fill bytes leading up to that
  // pair.
  const std::string trailer = "\0\0\0\x18" + "ftypmp42"s + kStartOfImage + Filler(30) +
                              kEndOfImage + "mdat" + std::string(3000, '\xFF') + kEndOfImage +
                              "free";
  // The same picture encoded without segments. It is both the expected result of removing them and
  // the front part of the file with a second picture.
  const std::string sound = EncodePicture({});
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Expected results are encoded separately rather than cut from `before`, so the pass must
  // restore the exact bytes of a picture that never had the extra parts. In the last row nothing
  // may go, as the file already ends with an end-of-image marker.
  const Case cases[] = {
      {"CMYK saved as YCCK", EncodePicture({.ycck = true, .segments = segments}),
       EncodePicture({.ycck = true})},
      {"YCbCr with segments", EncodePicture({.segments = segments}), sound},
      {"progressive with restart markers and a video appended",
       EncodePicture({.progressive = true, .restartRows = 1}) + trailer,
       EncodePicture({.progressive = true, .restartRows = 1})},
      {"YCCK with restart markers and a video appended",
       EncodePicture({.ycck = true, .restartRows = 2}) + trailer,
       EncodePicture({.ycck = true, .restartRows = 2})},
      {"a second picture appended", sound + EncodePicture({.progressive = true}),
       sound + EncodePicture({.progressive = true})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.BytesSaved = 0;
    EXPECT_EQ(Reduced(Operation::AllInOnePass, c.before), c.after);
    EXPECT_EQ(context.BytesSaved, static_cast<std::int64_t>(c.before.size() - c.after.size()));
    // Compares pixels as well as bytes: a needed segment missing from both `after` and the result
    // would pass the byte check but change the decoded colours.
    EXPECT_EQ(DecodePixels(ReadBytes(file)), DecodePixels(c.before));
  }
}

// The front window's last pair offset and the back window's first, as the program defines them;
// -1 where a file of that size has no such window.
struct WindowCase {
  std::size_t size;
  int lastFrontPair;
  int firstBackPair;
};

// Both offsets are of a pair's first byte. The front values equal size / 20 - 1 in whole numbers:
// 100 gives 4, 1002 gives 49, 19 gives -1. The back values fit three quarters of the size, with a
// half going to the even neighbour: 19.5 becomes 20, 22.5 becomes 22, 751.5 becomes 752. Sizes 25
// and 26 stand on either side of the point where a back window begins to exist.
const WindowCase kWindows[] = {
    {19, -1, -1}, {20, 0, -1},  {25, 0, -1},     {26, 0, 20},     {30, 0, 22},
    {60, 2, 45},  {100, 4, 75}, {1000, 49, 750}, {1002, 49, 752},
};

// Overwrites in place, so the result keeps `size` bytes as long as offset + bytes.size() doesn't
// go past it; beyond that the string would grow.
std::string FillerWith(std::size_t size, std::size_t offset, const std::string& bytes) {
  return Filler(size).replace(offset, bytes.size(), bytes);
}

// A file of `size` bytes whose chain leads, through fill bytes, to an empty comment at `offset`.
std::string CommentAt(std::size_t size, std::size_t offset) {
  // `offset` must be at least 2, or the unsigned subtraction wraps round to a huge count. For
  // offset 5 the fill bytes take 2 to 4 and the comment, FF FE 00 02, takes 5 to 8.
  const std::string front = kStartOfImage + std::string(offset - 2, '\xFF');
  return FillerWith(size, 0, front + Segment(0xFE, ""));
}

// Tests each window from both sides: a marker one offset outside must stay and a marker on the
// last offset inside must go. An error of one in either limit fails on one of the two.
TEST_F(SegmentRemovalTest, WindowsEndWhereTheSizeSays) {
  for (const WindowCase& w : kWindows) {
    SCOPED_TRACE("size " + std::to_string(w.size));
    // The start-of-image marker takes offset 0, so the first possible segment lies at 2.
    const std::string beyond = CommentAt(w.size, std::max(w.lastFrontPair + 1, 2));
    EXPECT_EQ(Reduced(Operation::Comment, beyond), beyond);
    // For the sizes whose window ends before offset 2 no segment can lie inside, so only the check
    // from outside applies.
    if (w.lastFrontPair >= 2) {
      const std::string last = CommentAt(w.size, w.lastFrontPair);
      // The fill bytes go together with the comment. For size 100 the comment lies at 4, so 2 fill
      // bytes and 4 comment bytes go, and the start marker plus 92 filler bytes remain.
      EXPECT_EQ(Reduced(Operation::Comment, last),
                kStartOfImage + Filler(w.size - w.lastFrontPair - 4));
    }

    // Without a back window even a marker with two bytes after it, which would otherwise be cut,
    // leaves the file as it is.
    if (w.firstBackPair < 0) {
      const std::string small = FillerWith(w.size, w.size - 4, kEndOfImage);
      EXPECT_EQ(Reduced(Operation::TrailingData, small), small);
      continue;
    }
    // These files begin with filler and not with a start-of-image marker, so there is no picture
    // to walk and the window alone decides.
    const std::string before = FillerWith(w.size, w.firstBackPair - 1, kEndOfImage);
    EXPECT_EQ(Reduced(Operation::TrailingData, before), before);
    // The file ends right behind the marker: for size 100 the pair lies at 75 and 77 bytes remain.
    EXPECT_EQ(Reduced(Operation::TrailingData, FillerWith(w.size, w.firstBackPair, kEndOfImage)),
              FillerWith(w.firstBackPair + 2, w.firstBackPair, kEndOfImage));
  }
}

// Shows when write access is asked for: as soon as a marker of interest is found, even if nothing
// can be cut in the end, as with the segment running past the end or the file that ends with its
// marker. A file without such a marker passes without an error.
TEST_F(SegmentRemovalTest, ReadOnlyFileRefusesOnlyWhenSomethingWasFound) {
  const std::string rest = Filler(1000) + kEndOfImage;
  struct Case {
    const char* name;
    Operation operation;
    std::string content;
    bool refused;
  };
  const Case cases[] = {
      {"application segment", Operation::ApplicationSegments,
       kStartOfImage + Segment(0xE1, 6) + rest, true},
      {"application segment past the end", Operation::ApplicationSegments,
       kStartOfImage + MarkerWithLength(0xE1, 0xFFFF) + rest, true},
      {"comment", Operation::Comment, kStartOfImage + Segment(0xFE, 6) + rest, true},
      {"no pair in the window", Operation::ApplicationSegments, kStartOfImage + rest, false},
      {"ends with its marker, nothing to cut", Operation::TrailingData, kStartOfImage + rest, true},
      {"no end-of-image marker", Operation::TrailingData, kStartOfImage + Filler(1000), false},
      {"one pass, only the end-of-image marker found", Operation::AllInOnePass,
       kStartOfImage + rest, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a file of its own, since the one before has been made read-only and is not
    // meant to be written again.
    const std::string path = dir / ("read-only-" + std::to_string(n++) + ".jpg");
    WriteBytes(path, c.content);
    MakeReadOnly(path);

    // An empty text stands for "no error raised", which is what ErrorOf returns when the action
    // ends normally.
    EXPECT_EQ(ErrorOf([&] { Apply(c.operation, path, context); }),
              c.refused ? platform::OpenErrorText(path) : "");
    EXPECT_EQ(ReadBytes(path), c.content);
    // Holds for refused files too, so the refusal has to come before the scratch file is opened.
    EXPECT_EQ(ReadBytes(context.scratchFilePath), kUntouchedScratch);
    EXPECT_EQ(context.BytesSaved, 0);
  }
}

TEST_F(SegmentRemovalTest, FileHeldByAnotherOrMissingRaisesOpenError) {
  // Holds something for each operation to cut: an application segment, a comment and a tail. None
  // can finish quietly for want of work.
  const std::string content =
      kStartOfImage + Segment(0xE1, 6) + Segment(0xFE, 6) + Filler(1000) + kEndOfImage + "tail";
  WriteBytes(file, content);
  const std::string missing = dir / "missing.jpg";
  for (Operation operation : {Operation::ApplicationSegments, Operation::Comment,
                              Operation::TrailingData, Operation::AllInOnePass}) {
    SCOPED_TRACE(static_cast<int>(operation));
    {
      // The block ends the holder's life before the next round and before the file is read back
      // after the loop.
      platform::ReadFile holder(file);
      holder.LockExclusive();
      EXPECT_EQ(ErrorOf([&] { Apply(operation, file, context); }), platform::OpenErrorText(file));
    }
    EXPECT_EQ(ErrorOf([&] { Apply(operation, missing, context); }),
              platform::OpenErrorText(missing));
  }
  EXPECT_EQ(ReadBytes(file), content);
  EXPECT_EQ(ReadBytes(context.scratchFilePath), kUntouchedScratch);
  EXPECT_EQ(context.BytesSaved, 0);
  // Opening a missing file for writing must not create it.
  EXPECT_FALSE(Exists(missing));
}

TEST_F(SegmentRemovalTest, FailedWriteLeavesTheOriginalWhole) {
  // The original takes 22532 bytes, so the fault is set at 11266. The shortest result, that of the
  // combined pass, is still 20004 bytes, so each operation breaks off in the middle of writing.
  const std::string original = kStartOfImage + Segment(0xE1, 2000) + Segment(0xFE, 20) +
                               Filler(20000) + kEndOfImage + std::string(500, '\x44');
  for (Operation operation :
       {Operation::ApplicationSegments, Operation::TrailingData, Operation::AllInOnePass}) {
    SCOPED_TRACE(static_cast<int>(operation));
    WriteBytes(file, original);
    platform::SetWriteFaultAfterForTests(static_cast<std::int64_t>(original.size() / 2));
    EXPECT_EQ(ErrorOf([&] { Apply(operation, file, context); }), platform::kStreamWriteError);
    // Switched off before the next round writes its fresh original.
    platform::SetWriteFaultAfterForTests(-1);

    EXPECT_EQ(ReadBytes(file), original);
    EXPECT_EQ(context.BytesSaved, 0);
    std::vector<platform::FolderEntry> entries;
    // An assertion and not an expectation, because the number of entries says nothing when the
    // listing failed. The two entries expected are the picture and the scratch file.
    ASSERT_TRUE(platform::ListFolder(dir.Path(), entries));
    EXPECT_EQ(entries.size(), 2u) << "a half-written file was left behind";
  }
}

TEST_F(SegmentRemovalTest, ScratchFileThatCannotBeCreatedIsReportedBeforeAnyChange) {
  // The folder "missing" does not exist in the new temporary folder, so the scratch file can't be
  // created there.
  context.scratchFilePath = dir / "missing/ZSpeicher.mrv";
  const std::string picture = kStartOfImage + Filler(1000) + kEndOfImage;
  const std::string withSegments =
      kStartOfImage + Segment(0xE1, 6) + Segment(0xFE, 6) + Filler(1000) + kEndOfImage + "tail";
  for (Operation operation :
       {Operation::ApplicationSegments, Operation::Comment, Operation::AllInOnePass}) {
    SCOPED_TRACE(static_cast<int>(operation));
    WriteBytes(file, withSegments);
    EXPECT_EQ(ErrorOf([&] { Apply(operation, file, context); }),
              platform::CreateErrorText(context.scratchFilePath));
    // For the combined pass this also fixes the order: the tail could be cut without a scratch
    // file, yet it must still be there when creating that file fails.
    EXPECT_EQ(ReadBytes(file), withSegments);
    EXPECT_EQ(context.BytesSaved, 0);
  }

  // Cutting trailing data needs no scratch file.
  EXPECT_EQ(Reduced(Operation::AllInOnePass, picture + "tail"), picture);
  // The failed rounds added nothing, so the count is exactly the four bytes of "tail".
  EXPECT_EQ(context.BytesSaved, 4);
}

TEST_F(SegmentRemovalTest, BytesSavedCountsPastThirtyTwoBits) {
  // Starts at the largest 32-bit value, so the next cut must carry past it. The segment has 10
  // data bytes and 4 of marker and length, hence 14. The expected sum is widened before the
  // addition, as adding in int would overflow.
  context.BytesSaved = INT32_MAX;
  Reduced(Operation::ApplicationSegments, kStartOfImage + Segment(0xE1, 10) + Filler(500));
  EXPECT_EQ(context.BytesSaved, std::int64_t{INT32_MAX} + 14);
}

}  // namespace
