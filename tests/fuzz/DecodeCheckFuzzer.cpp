// The thorough check on any bytes: it answers within its limits without a report of the
// sanitizers, and a sound picture stays sound with bytes appended after its end. The preview's
// reading of the Exif orientation stays inside the bytes too.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "jpeg/DecodeCheck.h"
#include "jpeg/Orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits, so that each input is judged in milliseconds and the limits themselves are met.
  const jpeg::DecodeLimits limits{
      .maxMemory = std::size_t{16} << 20, .maxScans = 64, .maxPixels = std::uint64_t{1} << 22};
  const jpeg::PictureVerdict verdict = jpeg::CheckPicture({data, size}, limits);
  FUZZ_CHECK((verdict.state == jpeg::PictureState::Damaged) ==
             (verdict.damage != jpeg::Damage::None));
  if (verdict.state == jpeg::PictureState::Sound) {
    std::vector<std::uint8_t> trailed(data, data + size);
    for (const char c : std::string("\xFF\xD9 trailer \xFF\xD8\xFF\xE1")) trailed.push_back(c);
    FUZZ_CHECK(jpeg::CheckPicture(trailed, limits).state == jpeg::PictureState::Sound);
  }
  const int orientation = jpeg::ExifOrientation({data, size});
  FUZZ_CHECK(orientation >= 1 && orientation <= 8);
  return 0;
}
