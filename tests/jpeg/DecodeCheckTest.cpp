/*
 * Each test hands bytes made in memory to jpeg::CheckPicture and compares the verdict's state,
 * damage or message with what those bytes should give. The pictures are encoded first and then
 * harmed on purpose: cut short, overwritten, or given other values in the frame header. Most of
 * them go as tables of cases through ExpectVerdicts, which uses the default limits. The memory
 * test passes a limit of its own.
 */
#include "jpeg/DecodeCheck.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "support/DamagedPictures.h"
#include "support/JpegPictures.h"

namespace {

using jpeg::Damage;
using jpeg::PictureState;
using testsupport::CameraPicture;
using testsupport::EncodePicture;
using testsupport::LastScanLeftOut;
using testsupport::MiddleOverwritten;
using testsupport::MotionPhoto;
using testsupport::ThousandsOfScans;
using testsupport::ZeroedTail;

// The result only points into the string, so the string must live until the check returns. A
// temporary made in the same call does, as it lasts to the end of the full expression.
std::span<const std::uint8_t> Bytes(const std::string& jpeg) {
  return {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()};
}

// The frame header's marker set to another coding process, or its sample precision to 12 bits.
std::string Frame(std::string jpeg, char marker, char precision) {
  // FF C0 marks a baseline frame, so the picture passed in must be a baseline one; the offsets
  // below count from this position.
  const std::size_t frame = jpeg.find("\xFF\xC0");
  jpeg[frame + 1] = marker;
  // The marker takes bytes 0 and 1 and the segment's length bytes 2 and 3, which puts the
  // precision at byte 4.
  jpeg[frame + 4] = precision;
  return jpeg;
}

// The frame header's height and width set to 60000 × 60000.
std::string HugeFrame(std::string jpeg) {
  const std::size_t frame = jpeg.find("\xFF\xC0");
  // Height and width follow the precision as two bytes each, high byte first: 0xEA60 is 234 * 256
  // + 96 = 60000. Four bytes replace four, so the rest of the file keeps its place and only the
  // claimed size grows.
  jpeg.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
  return jpeg;
}

// One row of a table; the name appears in the failure output, since the loop gives no other hint
// which row failed.
struct Case {
  const char* name;
  std::string bytes;
  PictureState state;
  Damage damage;
};

// EXPECT rather than ASSERT, so that one failing row does not hide the rows after it.
void ExpectVerdicts(std::span<const Case> cases) {
  for (const Case& c : cases) {
    const jpeg::PictureVerdict verdict = jpeg::CheckPicture(Bytes(c.bytes));
    EXPECT_EQ(verdict.state, c.state) << c.name << ": " << verdict.message.text;
    EXPECT_EQ(verdict.damage, c.damage) << c.name << ": " << verdict.message.text;
  }
}

TEST(CheckPicture, SortsEachKindOfFile) {
  const std::string camera = CameraPicture();
  const std::string progressive = CameraPicture(true);
  // Three borders matter here. Bytes that begin like no JPEG are NotJpeg with no damage, yet an
  // empty file and a lone FF count as damaged. Bytes after the end of the picture leave it sound.
  // The scan and size rows rely on the default limits, so a change to those defaults can change
  // their verdicts.
  const Case cases[] = {
      {"baseline", camera, PictureState::Sound, Damage::None},
      {"progressive", progressive, PictureState::Sound, Damage::None},
      {"restart markers", EncodePicture({.width = 320, .height = 240, .restartRows = 1}),
       PictureState::Sound, Damage::None},
      {"YCCK", EncodePicture({.width = 320, .height = 240, .ycck = true}), PictureState::Sound,
       Damage::None},
      {"motion photo", MotionPhoto(camera) + "\xFF\xD8\xFF\xD9", PictureState::Sound, Damage::None},
      {"unusual markers",
       EncodePicture({.segments = {{JPEG_APP0 + 15, "x"}, {JPEG_APP0 + 11, ""}, {JPEG_COM, "c"}}}),
       PictureState::Sound, Damage::None},
      {"one pixel", EncodePicture({.width = 1, .height = 1}), PictureState::Sound, Damage::None},
      {"cut", camera.substr(0, camera.size() / 2), PictureState::Damaged, Damage::PrematureEnd},
      {"last bytes cut", camera.substr(0, camera.size() - 2), PictureState::Damaged,
       Damage::PrematureEnd},
      {"cut progressive", progressive.substr(0, progressive.size() * 3 / 4), PictureState::Damaged,
       Damage::PrematureEnd},
      {"cut in the header", camera.substr(0, 100), PictureState::Damaged, Damage::PrematureEnd},
      {"a lone FF", "\xFF", PictureState::Damaged, Damage::PrematureEnd},
      {"middle block", MiddleOverwritten(camera), PictureState::Damaged, Damage::CorruptData},
      {"zeroed tail", ZeroedTail(camera), PictureState::Damaged, Damage::PrematureEnd},
      {"missing scan", LastScanLeftOut(progressive), PictureState::Damaged, Damage::ScanMissing},
      {"empty", "", PictureState::Damaged, Damage::Empty},
      {"no picture in it", "\xFF\xD8\xFF\xD9", PictureState::Damaged, Damage::BadStructure},
      {"not a JPEG", "GIF89a\x01\x00\x01\x00", PictureState::NotJpeg, Damage::None},
      {"zeros", std::string(4096, '\0'), PictureState::NotJpeg, Damage::None},
      {"thousands of scans", ThousandsOfScans(progressive), PictureState::Damaged,
       Damage::TooManyScans},
      {"huge frame", HugeFrame(camera), PictureState::Damaged, Damage::TooLarge},
      {"lossless", Frame(camera, '\xC3', 8), PictureState::Damaged, Damage::Unsupported},
      {"12 bits", Frame(camera, '\xC1', 12), PictureState::Damaged, Damage::Unsupported},
  };
  ExpectVerdicts(cases);
}

// A picture of several scans is read whole before the first row comes out, and its rows are left
// unread: what the scans held must decide alone.
TEST(CheckPicture, JudgesAPictureOfSeveralScansByItsScans) {
  const std::string progressive = CameraPicture(true);
  // The second way to get several scans: here each scan holds one whole component, while a
  // progressive picture spreads the coefficients of its components over its scans.
  const std::string separate =
      EncodePicture({.width = 320, .height = 240, .scanPerComponent = true});
  const Case cases[] = {
      {"a scan per component", separate, PictureState::Sound, Damage::None},
      {"progressive motion photo", MotionPhoto(progressive), PictureState::Sound, Damage::None},
      {"cut in the last of the scans", separate.substr(0, separate.size() - 40),
       PictureState::Damaged, Damage::PrematureEnd},
      {"a scan per component, middle block", MiddleOverwritten(separate), PictureState::Damaged,
       Damage::CorruptData},
      {"progressive, middle block", MiddleOverwritten(progressive), PictureState::Damaged,
       Damage::CorruptData},
  };
  ExpectVerdicts(cases);
}

// A progressive picture is held whole while its scans come in; a sequential one a row at a time.
TEST(CheckPicture, KeepsWithinTheMemoryItIsGiven) {
  // 64 << 10 is 65536 bytes, less than the progressive picture needs for its coefficients.
  const jpeg::DecodeLimits tight{.maxMemory = std::size_t{64} << 10};
  const jpeg::PictureVerdict progressive = jpeg::CheckPicture(Bytes(CameraPicture(true)), tight);
  EXPECT_EQ(progressive.damage, Damage::TooMuchMemory) << progressive.message.text;
  // 4000 × 3000 is 12 million pixels, far beyond 65536 bytes if held whole, so a sound verdict
  // shows that the memory used does not grow with the number of rows.
  const jpeg::PictureVerdict sequential =
      jpeg::CheckPicture(Bytes(EncodePicture({.width = 4000, .height = 3000})), tight);
  EXPECT_EQ(sequential.state, PictureState::Sound) << sequential.message.text;
}

// The verdict passes on libjpeg's own code and text, not only the Damage value, so both are pinned
// here.
TEST(CheckPicture, NamesTheLibraryMessageOfTheDamage) {
  const jpeg::PictureVerdict verdict = jpeg::CheckPicture(Bytes(CameraPicture().substr(0, 2000)));
  EXPECT_EQ(verdict.message.code, JWRN_JPEG_EOF);
  EXPECT_EQ(verdict.message.text, "Premature end of JPEG file");
}

}  // namespace
