// The thorough check of one picture: its entropy-coded data decoded, every marker, Huffman code
// and scan met, and the picture sorted into sound, damaged (with the damage) or not a JPEG.
#pragma once

#include <cstdint>
#include <span>

#include "jpeg/LibJpeg.h"

namespace jpeg {

enum class PictureState { Sound, Damaged, NotJpeg };

// What was found wrong with a damaged picture. The limits count as damage too, so that a file
// made to take the machine is reported rather than waited for.
enum class Damage {
  None,
  Empty,          // no byte at all
  PrematureEnd,   // the data ends before the picture does
  CorruptData,    // entropy-coded data the decoder had to skip or guess
  ScanMissing,    // a scan of the progression is missing or out of order
  BadStructure,   // the markers do not make a picture the library can read
  Unsupported,    // a legal kind of JPEG the library cannot decode (12 bits, lossless), unchecked
  TooManyScans,   // beyond DecodeLimits::maxScans
  TooLarge,       // beyond DecodeLimits::maxPixels, or a file beyond kLargestCheckedFile
  TooMuchMemory,  // beyond DecodeLimits::maxMemory
};

struct PictureVerdict {
  PictureState state = PictureState::Sound;
  Damage damage = Damage::None;
  // The library's message that decided it (English, as the library words it); empty for a sound
  // picture and for what the check decides without the library.
  LibMessage message;
};

// Files above this size are not read for the check at all: a picture of the pixel limit needs
// far less, and a worker thread must never hold gigabytes.
inline constexpr std::int64_t kLargestCheckedFile = std::int64_t{256} << 20;

// The limits of the check: one of these decodes runs on every core at once.
DecodeLimits CheckLimits();

// Decodes the picture in the bytes at an eighth of its size, which meets every marker, Huffman
// code and scan as a full decode does. A trailer after the end of the image (a
// motion photo's video, appended text) is never read; four-component pictures and unusual but
// legal markers are sound; warnings that mean lost picture data, and every error, are damage.
PictureVerdict CheckPicture(std::span<const std::uint8_t> bytes,
                            const DecodeLimits& limits = CheckLimits());

// The verdict on another decode of the bytes (a scaled one, say) by what the library reported on
// it, judged as CheckPicture judges. Only CheckPicture can tell a scan left out of a progression.
PictureVerdict JudgeDecode(std::span<const std::uint8_t> bytes, const LibReport& report);

// The catalogue text (base id, without the language's offset) that names the damage of a damaged
// picture, or says that the file is not a JPEG.
int VerdictTextId(const PictureVerdict& verdict);

}  // namespace jpeg
