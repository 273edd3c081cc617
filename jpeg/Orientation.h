// The orientation a camera records in a picture's Exif segment, so that a picture is shown
// upright.
#pragma once

#include <cstdint>
#include <span>

namespace jpeg {

// The Exif orientation (1 to 8: 1 upright, 3 turned half round, 6 and 8 turned a quarter, 2, 4, 5
// and 7 mirrored as well) of the first APP1 Exif segment before the first scan; 1 when there is
// none or it cannot be read. Reads nothing outside the bytes.
int ExifOrientation(std::span<const std::uint8_t> bytes);

}  // namespace jpeg
