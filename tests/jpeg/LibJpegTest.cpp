/*
 * Checks the wrappers around libjpeg with pictures encoded in memory. Most tests call
 * jpeg::DecodeScaled and look at the size, the pixels and the report, in which warnings leave a
 * usable picture and an error means that no rows came out. Several of them decode one file twice,
 * read whole and read only until the means are complete, and compare the two. The last test joins
 * a Decompressor and a Compressor to carry coefficients from one file to another.
 */
#include "jpeg/LibJpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "support/JpegPictures.h"

namespace {

using testsupport::EncodePicture;

// A view without a copy: the string has to outlive every read through it.
std::span<const std::uint8_t> Bytes(const std::string& jpeg) {
  return {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()};
}

// The scales are eighths of the full size. With a shorter side of 240, 1/8 gives 30, which is
// enough for 30 but not for 31, so that case takes 2/8 and gets 60. For 200, 6/8 gives only 180
// and 7/8 gives 210. A wish of 0 or one beyond the full size gives the full size, never an
// enlarged picture.
TEST(DecodeScaled, PicksTheSmallestScaleThatKeepsTheShorterSide) {
  const std::string jpeg = EncodePicture({.width = 400, .height = 240});
  struct Case {
    int minSide;
    int width;
    int height;
  };
  for (const Case& c : {Case{0, 400, 240}, Case{30, 50, 30}, Case{31, 100, 60}, Case{200, 350, 210},
                        Case{240, 400, 240}, Case{1000, 400, 240}}) {
    const jpeg::ScaledPicture picture = jpeg::DecodeScaled(Bytes(jpeg), c.minSide, false);
    EXPECT_EQ(picture.width, c.width) << c.minSide;
    EXPECT_EQ(picture.height, c.height) << c.minSide;
    EXPECT_EQ(picture.fullWidth, 400);
    EXPECT_EQ(picture.rowsDecoded, picture.height);
    // Three bytes a pixel and no padding between rows; at full size 400 * 240 * 3 = 288000.
    EXPECT_EQ(picture.pixels.size(), std::size_t(picture.width) * picture.height * 3);
    EXPECT_FALSE(picture.report.error.has_value());
    EXPECT_EQ(picture.report.warningCount, 0u);
  }
}

TEST(DecodeScaled, GivesFourComponentPicturesAsRgbOrGrey) {
  const std::string jpeg = EncodePicture({.ycck = true});
  const jpeg::ScaledPicture rgb = jpeg::DecodeScaled(Bytes(jpeg), 0, false);
  EXPECT_EQ(rgb.channels, 3);
  EXPECT_EQ(rgb.pixels.size(), 48u * 32u * 3u);
  const jpeg::ScaledPicture grey = jpeg::DecodeScaled(Bytes(jpeg), 0, true);
  EXPECT_EQ(grey.channels, 1);
  // ASSERT, because the first pixel is read below.
  ASSERT_EQ(grey.pixels.size(), 48u * 32u);
  // The usual luma weights in thousandths: red 200, green 100, blue 50 gives 124200 / 1000 = 124.
  // The division drops the fraction, hence the tolerance of 1.
  const int luma = (rgb.pixels[0] * 299 + rgb.pixels[1] * 587 + rgb.pixels[2] * 114) / 1000;
  EXPECT_NEAR(grey.pixels[0], luma, 1);
}

TEST(DecodeScaled, ACutPictureDecodesAsFarAsItGoesWithAWarning) {
  const std::string whole = EncodePicture({.width = 64, .height = 256});
  const std::string cut = whole.substr(0, whole.size() / 2);
  const jpeg::ScaledPicture picture = jpeg::DecodeScaled(Bytes(cut), 0, false);
  EXPECT_FALSE(picture.report.error.has_value());
  ASSERT_FALSE(picture.report.warnings.empty());
  EXPECT_EQ(picture.report.warnings.front().code, JWRN_JPEG_EOF);
  // The height comes from the header, so it stays 256 although half of the file is gone.
  EXPECT_EQ(picture.height, 256);
}

// At 1/8 a luma block of 8 × 8 becomes one pixel, its mean, which the DC coefficient alone holds.
// Later scans that only refine the detail cannot change a grey result.
TEST(DecodeScaled, AProgressiveFileGivesTheSamePictureFromTheScansThatCompleteItsMeans) {
  struct Case {
    const char* name;
    testsupport::PictureKind kind;
    int minSide;
    bool grey;
  };
  // A wish of 30 leads to 1/8. A wish of 60 leads to 2/8, where a block gives 2 × 2 pixels and its
  // mean no longer suffices.
  const Case cases[] = {
      {"colour as grey", {.width = 400, .height = 240, .progressive = true}, 30, true},
      {"colour as RGB", {.width = 400, .height = 240, .progressive = true}, 30, false},
      {"full chroma",
       {.width = 400, .height = 240, .progressive = true, .fullChroma = true},
       30,
       true},
      {"grey", {.width = 400, .height = 240, .progressive = true, .grey = true}, 30, true},
      {"at 2/8, read whole", {.width = 400, .height = 240, .progressive = true}, 60, true},
  };
  for (const Case& c : cases) {
    const std::string jpeg = EncodePicture(c.kind);
    const jpeg::ScaledPicture all =
        jpeg::DecodeScaled(Bytes(jpeg), c.minSide, c.grey, {}, jpeg::ProgressiveScans::All);
    // Same file, size and channels as above; only the choice of scans differs, so any difference
    // in the pixels comes from stopping early.
    const jpeg::ScaledPicture means = jpeg::DecodeScaled(
        Bytes(jpeg), c.minSide, c.grey, {}, jpeg::ProgressiveScans::UntilMeansComplete);
    EXPECT_EQ(means.width, all.width) << c.name;
    EXPECT_EQ(means.rowsDecoded, all.height) << c.name;
    EXPECT_EQ(means.channels, all.channels) << c.name;
    EXPECT_EQ(means.pixels, all.pixels) << c.name;
    EXPECT_EQ(means.report.warningCount, 0u) << c.name;
    EXPECT_FALSE(means.report.error.has_value()) << c.name;
  }
}

// Where the entropy-coded data of the file's last scan begins.
std::size_t LastScanData(const std::string& jpeg) {
  // Searching from the back is sound because entropy-coded data never holds FF DA: an FF in it is
  // followed by 00 or a restart marker.
  const std::size_t marker = jpeg.rfind("\xFF\xDA");
  // The length counts its own two bytes but not the marker. With the marker at 1000 and a length
  // of 8, the data begins at 1010. The casts keep bytes from 0x80 up from turning negative where
  // char is signed.
  const std::size_t length = (std::uint8_t(jpeg[marker + 2]) << 8) | std::uint8_t(jpeg[marker + 3]);
  return marker + 2 + length;
}

TEST(DecodeScaled, StoppingAtTheMeansLeavesTheLaterScansUnreadAndStillNoticesACut) {
  const std::string whole = EncodePicture({.width = 400, .height = 240, .progressive = true});
  const std::size_t last = LastScanData(whole);
  // Leaves enough data in the last scan for both the damage and the cut to fall inside it.
  ASSERT_LT(last + 64, whole.size());
  std::string damaged = whole;
  // Both sides of the XOR stay below 128, so no FF arises and no marker is forged; i = 3 gives
  // 0x6F ^ 0x2A = 0x45. The last two bytes, the end marker, stay, so this file is damaged but not
  // cut.
  for (std::size_t i = last; i < whole.size() - 2; ++i) damaged[i] = char(0x2A ^ (i * 37 % 128));
  const std::string cut = whole.substr(0, (last + whole.size()) / 2);
  // The tail holds no FF and so no end marker: the cut must be noticed although the bytes do not
  // stop there.
  std::string cutWithTail = cut + std::string(100, '\x11');
  struct Case {
    const char* name;
    const std::string& bytes;
    bool isCut;
    bool warnsReadWhole;
    bool warnsAtMeans;
  };
  // Damage in the last scan goes unnoticed once reading stops at the means, but a missing end is
  // reported either way.
  for (const Case& c : {Case{"damaged last scan", damaged, false, true, false},
                        Case{"cut in the last scan", cut, true, true, true},
                        Case{"cut, bytes after it", cutWithTail, true, true, true}}) {
    for (const auto scans :
         {jpeg::ProgressiveScans::All, jpeg::ProgressiveScans::UntilMeansComplete}) {
      const bool warns = scans == jpeg::ProgressiveScans::All ? c.warnsReadWhole : c.warnsAtMeans;
      const jpeg::ScaledPicture picture = jpeg::DecodeScaled(Bytes(c.bytes), 30, true, {}, scans);
      EXPECT_EQ(picture.rowsDecoded, 30) << c.name;
      EXPECT_EQ(picture.report.warningCount > 0, warns) << c.name;
      // A count above zero could come from any warning, so a cut must also show the code for a
      // premature end.
      if (c.isCut) {
        EXPECT_TRUE(std::any_of(picture.report.warnings.begin(), picture.report.warnings.end(),
                                [](const jpeg::LibMessage& m) { return m.code == JWRN_JPEG_EOF; }))
            << c.name;
      }
    }
  }
}

TEST(DecodeScaled, RefusesWhatIsNoPictureOrBeyondTheLimits) {
  struct Case {
    const char* name;
    std::string bytes;
    jpeg::DecodeLimits limits;
    int code;
  };
  // The codes are libjpeg's own for bytes it refuses and the wrapper's for its limits. The pixel
  // limit is 48 * 32 - 1 = 1535, one less than the picture has.
  const Case cases[] = {
      {"not a JPEG", std::string("GIF89a and more bytes"), {}, JERR_NO_SOI},
      {"empty", std::string(), {}, JERR_INPUT_EMPTY},
      {"too many pixels", EncodePicture({}), {.maxPixels = 48 * 32 - 1}, jpeg::kTooManyPixels},
      {"too many scans",
       EncodePicture({.progressive = true}),
       {.maxScans = 2},
       jpeg::kTooManyScans},
  };
  for (const Case& c : cases) {
    const jpeg::ScaledPicture picture = jpeg::DecodeScaled(Bytes(c.bytes), 0, false, c.limits);
    ASSERT_TRUE(picture.report.error.has_value()) << c.name;
    EXPECT_EQ(picture.report.error->code, c.code) << c.name << ": " << picture.report.error->text;
    EXPECT_FALSE(picture.report.error->text.empty());
    EXPECT_EQ(picture.rowsDecoded, 0) << c.name;
  }
  // Reading only the first scans of a progressive file keeps to the limit on scans as well, and
  // stops there: the end of this file, cut in its fourth scan, is never reached.
  const std::string progressive = EncodePicture({.width = 400, .height = 240, .progressive = true});
  std::size_t fourthScan = 0;
  // Each search starts one byte after the previous hit, so four rounds lead to the fourth start of
  // scan.
  for (int n = 0; n < 4; ++n) fourthScan = progressive.find("\xFF\xDA", fourthScan + 1);
  ASSERT_NE(fourthScan, std::string::npos);
  const jpeg::ScaledPicture firstScans =
      jpeg::DecodeScaled(Bytes(progressive.substr(0, fourthScan + 40)), 30, true, {.maxScans = 2},
                         jpeg::ProgressiveScans::UntilMeansComplete);
  ASSERT_TRUE(firstScans.report.error.has_value());
  EXPECT_EQ(firstScans.report.error->code, jpeg::kTooManyScans);
  // Running on into the cut would have added a warning, so none shows that the limit ended the
  // reading first.
  EXPECT_EQ(firstScans.report.warningCount, 0u);
  EXPECT_EQ(firstScans.rowsDecoded, 0);
}

TEST(Compressor, WritesCoefficientsItReadToMemory) {
  const std::string input = EncodePicture({.progressive = true});
  jpeg::Decompressor reader;
  ASSERT_TRUE(reader.ReadHeader(Bytes(input)));
  // The arrays belong to the reader's libjpeg object, so the reader must stay alive until the
  // writer has finished.
  jvirt_barray_ptr* coefficients = nullptr;
  ASSERT_TRUE(reader.Run(
      [&](jpeg_decompress_struct& info) { coefficients = jpeg_read_coefficients(&info); }));
  jpeg::Compressor writer;
  writer.WriteToMemory();
  ASSERT_TRUE(writer.Run([&](jpeg_compress_struct& info) {
    // Must come before optimize_coding is set, because this call resets the compression settings
    // to their defaults.
    jpeg_copy_critical_parameters(&reader.info(), &info);
    info.optimize_coding = TRUE;
    jpeg_write_coefficients(&info, coefficients);
    // The coefficients are only encoded here; jpeg_write_coefficients merely prepares for it.
    jpeg_finish_compress(&info);
  }));
  ASSERT_GT(writer.output().size(), 100u);
  const std::string output(reinterpret_cast<const char*>(writer.output().data()),
                           writer.output().size());
  // The quantised coefficients pass over unchanged, with no second rounding, so the pixels must
  // match exactly and not just nearly.
  EXPECT_EQ(testsupport::DecodePixels(output), testsupport::DecodePixels(input));
}

}  // namespace
