// Pictures damaged the ways real files are (a block overwritten, the tail zeroed, a scan left
// out) and sound ones the end-of-image test misjudges (a motion photo's long trailer).
#pragma once

#include <string>

namespace testsupport {

// A 320 × 240 picture, whose entropy-coded data dwarfs its headers.
std::string CameraPicture(bool progressive = false);
// `length` bytes from `at` on replaced by noise.
std::string Overwritten(std::string jpeg, std::size_t at, std::size_t length);
// A block of noise in the middle: the end stays whole.
std::string MiddleOverwritten(const std::string& jpeg);
// The last tenth of the file set to zero bytes.
std::string ZeroedTail(std::string jpeg);
// The last scan of a progressive picture left out, the end-of-image marker kept.
std::string LastScanLeftOut(std::string jpeg);
// The first scan of a progressive picture repeated thousands of times.
std::string ThousandsOfScans(const std::string& jpeg);
// The picture followed by a video three times its size, which holds an FF D9 pair only near its
// start, as a motion photo is.
std::string MotionPhoto(const std::string& jpeg);

}  // namespace testsupport
