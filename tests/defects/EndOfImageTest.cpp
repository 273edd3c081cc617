/*
 * Pins down when a file counts as defective for lacking the JPEG end marker FF D9 near its end.
 * Each table row holds a file's bytes; the parameterised test writes them to a temporary folder
 * and compares the verdict with the row's, true meaning defective. The rounding of the search
 * bound is checked without a file, and the errors for a missing path and a folder have a test of
 * their own.
 */
#include <gtest/gtest.h>

#include "defects/EndOfImage.h"
#include "platform/FileSystem.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteBytes;

// A file of `size` bytes of 0x00 with the given bytes placed at their offsets.
std::string FileWith(std::size_t size,
                     std::initializer_list<std::pair<std::size_t, std::string>> parts) {
  std::string bytes(size, '\0');
  // Overwriting keeps the file at its size as long as the part fits; one that ran past the end
  // would lengthen it.
  for (const auto& [offset, part] : parts) bytes.replace(offset, part.size(), part);
  return bytes;
}

const std::string kMarker = "\xFF\xD9";

struct EoiCase {
  const char* what;
  std::string bytes;
  bool defective;
};

class EndOfImage : public testing::TestWithParam<EoiCase> {};

TEST_P(EndOfImage, ClassifiesByTheMarkerInTheLastQuarter) {
  TempDir dir;
  WriteBytes(dir / "f.jpg", GetParam().bytes);
  EXPECT_EQ(defects::TestEndOfImage(dir / "f.jpg"), GetParam().defective) << GetParam().what;
}

// A marker counts only when its FF lies above the bound: with 100 bytes the bound is 75, so a pair
// at 76 is found and one at 75 is not. The 25-byte file is defective although it ends in the
// marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfImage,
    testing::Values(
        EoiCase{"empty", "", true},
        EoiCase{"25 bytes ending in the marker", FileWith(25, {{23, kMarker}}), true},
        EoiCase{"26 bytes, marker at 24", FileWith(26, {{24, kMarker}}), false},
        EoiCase{"26 bytes, marker at 21", FileWith(26, {{21, kMarker}}), false},
        EoiCase{"26 bytes, marker at 20 (the bound)", FileWith(26, {{20, kMarker}}), true},
        EoiCase{"26 bytes, marker at 3", FileWith(26, {{3, kMarker}}), true},
        EoiCase{"100 bytes ending in the marker", FileWith(100, {{98, kMarker}}), false},
        EoiCase{"100 bytes, marker at 76", FileWith(100, {{76, kMarker}}), false},
        EoiCase{"100 bytes, marker at 75", FileWith(100, {{75, kMarker}}), true},
        EoiCase{"reversed bytes", FileWith(100, {{98, "\xD9\xFF"}}), true},
        EoiCase{"several markers", FileWith(100, {{80, kMarker}, {90, kMarker}}), false},
        EoiCase{"marker only in the first three quarters",
                FileWith(1000, {{10, kMarker}, {700, kMarker}}), true},
        EoiCase{"FF at the end, D9 missing", FileWith(100, {{99, "\xFF"}}), true},
        // The first read starts at the page of the last pair, 98304 here.
        EoiCase{"marker across a read block", FileWith(100000, {{98303, kMarker}}), false},
        EoiCase{"marker at the lowest tested pair of a large file",
                FileWith(200000, {{150001, kMarker}}), false},
        EoiCase{"marker just below it", FileWith(200000, {{150000, kMarker}}), true}),
    [](const auto& info) { return testsupport::CaseName(info.index, info.param.what); });

// Three quarters of 26 is 19.5 and goes up to 20, while 22.5 for size 30 goes down to 22; rounding
// halves up would give 23.
TEST(EndOfImageBound, RoundsHalvesToEven) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {26, 20}, {30, 22}, {34, 26}, {100, 75}, {101, 76}, {102, 76}, {1002, 752}};
  for (const auto& [size, bound] : cases) EXPECT_EQ(defects::LastQuarterBound(size), bound) << size;
}

TEST(EndOfImageErrors, AFileThatCannotBeOpenedRaisesAnErrorNamingIt) {
  TempDir dir;
  try {
    defects::TestEndOfImage(dir / "missing.jpg");
    FAIL() << "no error";
  } catch (const platform::FileError& error) {
    // The literal is split after \xB6 because the f that follows is a hex digit and would be read
    // into the escape.
    EXPECT_EQ(std::string(error.what()), "Datei " + dir / "missing.jpg" +
                                             " kann nicht ge\xC3\xB6"
                                             "ffnet werden");
  }
  testsupport::MakeFolders(dir / "folder.jpg");
  EXPECT_THROW(defects::TestEndOfImage(dir / "folder.jpg"), platform::FileError);
}

}  // namespace
