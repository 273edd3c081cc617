// Whether a JPEG file lacks its end-of-image marker.
#pragma once

#include <cstdint>
#include <string>

namespace defects {

// Files of this size or smaller count as defective without a look.
inline constexpr std::int64_t kMinimumTestedSize = 25;

// 0.75 × size, rounded to the nearest integer, a tie going to the even one.
std::int64_t LastQuarterBound(std::int64_t size);

// True (defective) when the pair FF D9 starts at none of the offsets size − 2 down to
// LastQuarterBound(size) + 1, or when the file has 25 bytes or fewer. Reads the window in blocks
// from the end and stops at the first marker. Throws platform::FileError naming the file when it
// cannot be opened or read; nothing stays open.
bool TestEndOfImage(const std::string& path);

}  // namespace defects
