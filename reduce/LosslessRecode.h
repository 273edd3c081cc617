// The lossless re-encode of a JPEG file's picture data: the DCT coefficients read and written
// again with Huffman tables made for this picture, once sequential and once progressive, the
// smaller kept. Pixels never change: the coefficients, quantisation tables, sampling and colour
// space of the result are read back and compared with the input's before it is given out. Every
// application and comment segment stays byte for byte in its order, the restart interval stays,
// and the bytes after the image stay after it. Anything the library cannot carry over exactly
// (arithmetic coding, lossless or 12-bit pictures, damaged or cut-short data, any warning at
// all) leaves the file as it is, with the reason.
//
// The declarations here are plain C++; the re-encode is in the pictures library, which links
// libjpeg. The reduction run takes it as a function, so that the engine builds without it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace reduce {

enum class RecodeLevel {
  Standard,  // sequential and the library's progressive script, the smaller kept
  Thorough   // besides, progressive scripts searched per component for the smallest
};

// Why a picture keeps its coded data as it was.
enum class RecodeRefusal {
  None,        // re-encoded, and smaller
  NotSmaller,  // no encoding is smaller than the file
  TooLarge,    // above the size cap or the pixel limit
  Unreadable,  // the library cannot read it as a picture
  Arithmetic,
  Lossless,
  Precision,  // other than 8 bits per sample
  Damaged,    // the library warned: corrupt entropy data, a scan cut short, stray bytes
  Mismatch    // the result read back differs from the input
};

struct RecodeSettings {
  RecodeLevel level = RecodeLevel::Standard;
  // Files above this size are left as they are: a picture's coefficients take about twice the
  // file's size in memory, and several are in flight at once.
  std::int64_t maxFileBytes = std::int64_t{96} << 20;
  // The two encodings of one file run side by side.
  bool encodeSideBySide = true;
};

struct RecodeResult {
  RecodeRefusal refusal = RecodeRefusal::None;
  std::vector<std::uint8_t> bytes;  // the whole new file, for None only
  std::string detail;               // the library's message, where it gave one
};

// In the pictures library.
RecodeResult RecodeLosslessly(std::span<const std::uint8_t> file, const RecodeSettings& settings);

// The check a re-encoded file passes before it is given out: both files decode without a
// warning up to their last byte to the same coefficients, quantisation tables, sampling, colour
// space, restart interval and segments. In the pictures library.
bool SamePictureAndSegments(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// "not optimised: <reason>" in the chosen language, with the library's message; empty for None
// and NotSmaller, which leave a sound file as it is. In the engine, which reports it.
std::string NotOptimisedText(const RecodeResult& result);

}  // namespace reduce
