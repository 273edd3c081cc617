// Whether a JPEG file lacks its end-of-image marker.
#pragma once

#include <string>

#include "jpeg/MarkerLayout.h"

namespace defects {

// The bound of the window the test looks at.
using jpeg::LastQuarterBound;

// True (defective) when the pair FF D9 starts at none of the offsets size − 2 down to
// LastQuarterBound(size) + 1, or when the file has 25 bytes or fewer. Reads the window in blocks
// from the end and stops at the first marker. Throws platform::FileError naming the file when it
// cannot be opened or read; nothing stays open.
bool TestEndOfImage(const std::string& path);

}  // namespace defects
