// The re-encode must give the same pixels from fewer bytes, keep every segment, the restart
// interval and the trailer, and leave alone what it cannot carry over exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "jpeg/LibJpeg.h"
#include "reduce/LosslessRecode.h"
#include "support/JpegPictures.h"

namespace {

using reduce::RecodeLevel;
using reduce::RecodeLosslessly;
using reduce::RecodeRefusal;
using reduce::RecodeResult;
using testsupport::DecodePixels;
using testsupport::EncodePicture;
using namespace std::string_literals;

// A view, not a copy: the string must outlive the span. A temporary passed by a caller lasts only
// to the end of the full expression.
std::span<const std::uint8_t> Bytes(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

// Copies the result's bytes, so a refused result, which carries none, becomes an empty string.
std::string Text(const RecodeResult& result) {
  return {reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size()};
}

RecodeResult Recode(const std::string& file, RecodeLevel level = RecodeLevel::Standard) {
  return RecodeLosslessly(Bytes(file), {.level = level});
}

// The application and comment segments, whole, in the order they come before the first scan.
std::vector<std::string> SegmentsOf(const std::string& jpeg) {
  std::vector<std::string> segments;
  // Starts behind the two-byte start marker and needs four readable bytes, two of marker and two
  // of length. A byte other than 0xFF where a marker is due ends the walk.
  for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == '\xFF';) {
    const auto code = static_cast<std::uint8_t>(jpeg[at + 1]);
    // Entropy-coded data follows the scan header and has no length to step over, so the walk
    // cannot go on past it.
    if (code == 0xDA) break;
    // char may be signed, so each byte is made unsigned before the sum. The bytes 01 2C give 1 *
    // 256 + 44 = 300; the length counts its own two bytes but not the marker, so the next segment
    // starts 302 bytes on.
    const std::size_t length =
        static_cast<std::uint8_t>(jpeg[at + 2]) * 256u + static_cast<std::uint8_t>(jpeg[at + 3]);
    // Tables and frame headers are passed over, since a re-encode may rightly change them; only
    // what must survive byte for byte is collected.
    if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE)
      segments.push_back(jpeg.substr(at, length + 2));
    at += length + 2;
  }
  return segments;
}

// Counted in MCUs, with 0 for a picture without restarts. EXPECT is used because ASSERT cannot
// return from a function that has a value to give back.
unsigned RestartIntervalOf(const std::string& jpeg) {
  jpeg::Decompressor reader;
  EXPECT_TRUE(reader.ReadHeader(Bytes(jpeg)));
  return reader.info().restart_interval;
}

bool IsProgressive(const std::string& jpeg) {
  jpeg::Decompressor reader;
  EXPECT_TRUE(reader.ReadHeader(Bytes(jpeg)));
  return reader.info().progressive_mode;
}

// The s suffix keeps the NUL that ends the tag. Part 1 is filled with 'b' and part 2 with 'c', so
// parts that were swapped or merged would show in the comparison.
std::string IccPart(int index, int count, std::size_t size) {
  return "ICC_PROFILE\0"s + static_cast<char>(index) + static_cast<char>(count) +
         std::string(size, static_cast<char>('a' + index));
}

struct PictureCase {
  const char* name;
  testsupport::PictureKind kind;
  std::string trailer = {};
};

std::vector<PictureCase> Pictures() {
  const std::string exif = "Exif\0\0MM\0*"s + std::string(300, 'e');
  // The 17 by 9 picture takes 3 by 2 blocks of eight samples, the last ones only partly filled.
  // The trailer holds an end-of-image marker of its own, so a search for the last marker in the
  // file would split it at the wrong place.
  return {
      {"Sequential420", {.width = 96, .height = 64}},
      {"Sequential444", {.width = 96, .height = 64, .fullChroma = true}},
      {"Grey", {.width = 80, .height = 48, .grey = true}},
      {"ProgressiveInput", {.width = 96, .height = 64, .progressive = true}},
      {"RestartMarkers", {.width = 96, .height = 64, .restartRows = 1}},
      {"YcckWithAdobeSegment", {.width = 64, .height = 48, .ycck = true}},
      {"IccOverTwoSegmentsExifAndComment",
       {.width = 64,
        .height = 48,
        .segments = {{0xE1, exif},
                     {0xE2, IccPart(1, 2, 900)},
                     {0xE2, IccPart(2, 2, 400)},
                     {0xFE, "made by hand"}}}},
      {"OnePixel", {.width = 1, .height = 1}},
      {"SeventeenByNine", {.width = 17, .height = 9}},
      {"Trailer", {.width = 64, .height = 48}, "\x01\x02trailer\xFF\xD9 after"s},
  };
}

TEST(LosslessRecode, GivesTheSamePixelsFromFewerBytesAndKeepsWhatTheFileCarries) {
  for (const RecodeLevel level : {RecodeLevel::Standard, RecodeLevel::Thorough}) {
    for (const PictureCase& c : Pictures()) {
      SCOPED_TRACE(c.name);
      const std::string input = EncodePicture(c.kind) + c.trailer;
      const RecodeResult result = Recode(input, level);
      // The refusal is asserted first because the checks below need real output; on an empty
      // string they would only hide the reason given in detail.
      ASSERT_EQ(result.refusal, RecodeRefusal::None) << result.detail;
      const std::string output = Text(result);
      EXPECT_LT(output.size(), input.size());
      EXPECT_EQ(DecodePixels(output), DecodePixels(input));
      EXPECT_EQ(SegmentsOf(output), SegmentsOf(input));
      EXPECT_EQ(RestartIntervalOf(output), RestartIntervalOf(input));
      // For the cases without a trailer this compares two empty strings and holds trivially.
      EXPECT_EQ(output.substr(output.size() - c.trailer.size()), c.trailer);
    }
  }
}

TEST(LosslessRecode, TheThoroughLevelIsNeverLargerAndUsuallyProgressive) {
  const std::string input = EncodePicture({.width = 320, .height = 240});
  const RecodeResult standard = Recode(input);
  const RecodeResult thorough = Recode(input, RecodeLevel::Thorough);
  ASSERT_EQ(thorough.refusal, RecodeRefusal::None);
  // Equal sizes are allowed: the thorough level may find nothing better than the standard one.
  EXPECT_LE(thorough.bytes.size(), standard.bytes.size());
  EXPECT_TRUE(IsProgressive(Text(thorough)));
  EXPECT_EQ(DecodePixels(Text(thorough)), DecodePixels(input));
}

// A vertical ramp, which leaves most AC coefficients zero: sequential coding is the smaller.
std::string SmoothGrey(int side) {
  // One operand is widened before the multiplication, so the product is computed as std::size_t
  // and not as int.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(side) * side);
  // Each row has one value, falling from 255 at the top to 0 at the bottom; for side 1600, row 800
  // gets 255 - 204000 / 1599 = 128. side must be at least 2, or the division is by zero.
  for (int y = 0; y < side; ++y)
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(y) * side, side,
                static_cast<std::uint8_t>(255 - y * 255 / (side - 1)));
  return testsupport::EncodeGrey(side, side, samples, 95);
}

// Large pictures may skip the sequential encoding where the progressive one is sure to be
// smaller; a smooth one must still get it.
TEST(LosslessRecode, LargePicturesGetWhicheverCodingIsSmaller) {
  const struct {
    const char* name;
    std::string input;
    bool progressive;
  } cases[] = {
      {"Smooth", SmoothGrey(1600), false},
      {"Noisy", EncodePicture({.width = 640, .height = 480}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards the premise of the test: a picture that encodes to less than 65536 bytes would no
    // longer stand for the large ones.
    ASSERT_GE(c.input.size(), std::size_t{64} << 10);
    const RecodeResult result = Recode(c.input);
    ASSERT_EQ(result.refusal, RecodeRefusal::None) << result.detail;
    EXPECT_LT(result.bytes.size(), c.input.size());
    EXPECT_EQ(IsProgressive(Text(result)), c.progressive);
    EXPECT_EQ(DecodePixels(Text(result)), DecodePixels(c.input));
  }
}

TEST(LosslessRecode, AFileNoEncodingMakesSmallerIsLeftAsItIs) {
  // The first pass has already taken what this level can gain, so the second must answer
  // NotSmaller and hand back no bytes, not an equally large file.
  const std::string once = Text(Recode(EncodePicture({.width = 96, .height = 64})));
  const RecodeResult again = Recode(once);
  EXPECT_EQ(again.refusal, RecodeRefusal::NotSmaller);
  EXPECT_TRUE(again.bytes.empty());
}

TEST(LosslessRecode, TheCheckBeforeAnyReplacementTellsEveryDifferenceThatMatters) {
  // The base picture has one comment segment. The variants below change one property each, so a
  // row that fails names the difference the check overlooked.
  const testsupport::PictureKind kind{.width = 64, .height = 48, .segments = {{0xFE, "note"}}};
  const std::string input = EncodePicture(kind);
  // The restart interval changes no pixel, so comparing decoded pictures alone would miss this
  // variant.
  testsupport::PictureKind restarts = kind;
  restarts.restartRows = 1;
  testsupport::PictureKind otherNote = kind;
  otherNote.segments = {{0xFE, "other"}};
  testsupport::PictureKind fullChroma = kind;
  fullChroma.fullChroma = true;
  // ReEncoded differs from the input in its bytes and must still count as the same. Had Recode
  // refused, its text would be empty and the row would fail.
  const struct {
    const char* name;
    std::string other;
    bool same;
  } cases[] = {
      {"ReEncoded", Text(Recode(input)), true},
      {"Itself", input, true},
      {"RestartInterval", EncodePicture(restarts), false},
      {"OtherSegment", EncodePicture(otherNote), false},
      {"SegmentLeftOut", EncodePicture({.width = 64, .height = 48}), false},
      {"OtherSampling", EncodePicture(fullChroma), false},
      {"OtherSize", EncodePicture({.width = 64, .height = 40, .segments = kind.segments}), false},
      {"BytesAfterTheImage", input + "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reduce::SamePictureAndSegments(Bytes(input), Bytes(c.other)), c.same) << c.name;
}

// The frame header's marker or precision byte changed, as another encoder would write them.
std::string WithFrame(std::string jpeg, char marker, char precision) {
  // Needs a baseline picture: the marker FF C0 has to be there, since the result of find is used
  // unchecked. Two length bytes follow the marker, which puts the precision at offset 4.
  const std::size_t frame = jpeg.find("\xFF\xC0"s);
  jpeg[frame + 1] = marker;
  jpeg[frame + 4] = precision;
  return jpeg;
}

// The second restart marker taken out, so that the decoder meets the wrong one.
std::string WithoutSecondRestart(std::string jpeg) {
  // Restart markers count up from FF D0, so the second is FF D1. The picture must hold at least
  // two of them. Coded data follows an FF of its own with 00, so it cannot be taken for a marker.
  const std::size_t first = jpeg.find("\xFF\xD0"s);
  const std::size_t second = jpeg.find("\xFF\xD1"s, first);
  return jpeg.erase(second, 2);
}

TEST(LosslessRecode, LeavesWhatItCannotCarryOverExactlyAndSaysWhy) {
  const std::string plain = EncodePicture({.width = 96, .height = 64});
  const std::string restarts = EncodePicture({.width = 96, .height = 64, .restartRows = 1});
  // WithFrame alters the header alone and leaves the coded data as it was, so those refusals have
  // to come from the header. NoPicture is well formed, with a start, a comment and an end, but has
  // no frame.
  const struct {
    const char* name;
    std::string file;
    RecodeRefusal refusal;
  } cases[] = {
      {"Arithmetic", EncodePicture({.width = 96, .height = 64, .arithmetic = true}),
       RecodeRefusal::Arithmetic},
      {"Lossless", WithFrame(plain, '\xC3', 8), RecodeRefusal::Lossless},
      {"TwelveBit", WithFrame(plain, '\xC0', 12), RecodeRefusal::Precision},
      {"DamagedEntropyData", WithoutSecondRestart(restarts), RecodeRefusal::Damaged},
      {"CutShort", plain.substr(0, plain.size() * 2 / 3), RecodeRefusal::Damaged},
      {"NoPicture", "\xFF\xD8\xFF\xFE\x00\x04hi\xFF\xD9"s, RecodeRefusal::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecodeResult result = Recode(c.file);
    EXPECT_EQ(result.refusal, c.refusal) << result.detail;
    EXPECT_TRUE(result.bytes.empty());
    // rfind with position 0 tries the very start and nothing else, so 0 means that the text begins
    // with the prefix.
    EXPECT_EQ(reduce::NotOptimisedText(result).rfind("nicht optimiert: ", 0), 0u);
  }
  const std::string large = EncodePicture({.width = 96, .height = 64});
  // The picture must encode to more than 1000 bytes for the limit to apply; the same kind of
  // picture is accepted under the default settings in the first test.
  EXPECT_EQ(RecodeLosslessly(Bytes(large), {.maxFileBytes = 1000}).refusal,
            RecodeRefusal::TooLarge);
}

}  // namespace
