// The layout of a JPEG file's markers and segments, read at the byte level without decoding: the
// marker codes the program names, the chain of segments from the start-of-image marker, and the
// end-of-image marker, looked for from the back or found by walking the image from the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace jpeg {

inline constexpr std::uint8_t kMarkerPrefix = 0xFF;
inline constexpr std::uint8_t kStartOfImage = 0xD8;
inline constexpr std::uint8_t kEndOfImage = 0xD9;
inline constexpr std::uint8_t kStartOfScan = 0xDA;
inline constexpr std::uint8_t kApplication1 = 0xE1;
inline constexpr std::uint8_t kApplication2 = 0xE2;
inline constexpr std::uint8_t kApplication12 = 0xEC;
inline constexpr std::uint8_t kApplication13 = 0xED;
inline constexpr std::uint8_t kApplication14 = 0xEE;
inline constexpr std::uint8_t kComment = 0xFE;

// Markers without a length: TEM, the restart markers, start and end of image.
constexpr bool IsStandaloneMarker(std::uint8_t code) {
  return code == 0x01 || (code >= 0xD0 && code <= kEndOfImage);
}

constexpr bool IsRestartMarker(std::uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// Files of this size or smaller are not looked into for their end: the end-of-image test counts
// them defective, the trailing cut leaves them alone.
inline constexpr std::int64_t kLargestUnexaminedSize = 25;

// The lower end of the last quarter: 0.75 × size, rounded to the nearest integer, a tie going to
// the even one.
std::int64_t LastQuarterBound(std::int64_t size);

// The bytes a walk or a scan reads: a file, or a file with segments cut out of it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t Size() const = 0;
  // Reads exactly `count` bytes at `offset`; throws what the underlying read throws.
  virtual void Read(std::int64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

// The highest offset from `lowest` up where the pair FF D9 starts, or nothing. A sound file has
// its marker in its last bytes, so the first read takes only the rest of the page that holds the
// last pair (a read across two pages costs a third more); the rest is read in larger blocks from
// the back, each ending on a page boundary.
std::optional<std::int64_t> LastEndOfImage(ByteSource& source, std::int64_t lowest);

// Just past the end-of-image marker that ends the image's last scan, found by walking the chain
// of segments from the start-of-image marker and the entropy-coded data of each scan, where FF is
// always followed by 00, a restart marker or the marker that ends the scan. Nothing when the
// walk meets anything else: no start-of-image marker, a broken chain, the end of the bytes, an
// end-of-image marker before any scan. Reads
// in blocks from the front, and no byte past the marker it answers with changes the answer.
std::optional<std::int64_t> ImageEnd(ByteSource& source);

// One link of the chain of segments: the marker that begins at a given offset, after any fill
// bytes FF before it.
struct ChainLink {
  std::int64_t marker = 0;           // the marker's FF, past the fill bytes
  std::optional<std::uint8_t> code;  // nothing: no marker begins there
  std::int64_t length = 0;           // the segment's length field; 0 for a standalone marker
  std::int64_t end = 0;              // just past the marker and its segment
  bool broken = false;               // a length below 2, or one that runs past the end
};

// The link beginning at `from` in bytes of `size`, read through `byteAt(offset)`.
template <typename ByteAt>
ChainLink LinkAt(ByteAt&& byteAt, std::int64_t from, std::int64_t size) {
  ChainLink link;
  std::int64_t at = from;
  while (at + 1 < size && byteAt(at) == kMarkerPrefix && byteAt(at + 1) == kMarkerPrefix) ++at;
  link.marker = at;
  if (at + 1 >= size || byteAt(at) != kMarkerPrefix || byteAt(at + 1) == 0) return link;
  link.code = byteAt(at + 1);
  if (IsStandaloneMarker(*link.code)) {
    link.end = at + 2;
    return link;
  }
  if (at + 3 < size) link.length = byteAt(at + 2) * 256 + byteAt(at + 3);
  link.end = at + 2 + link.length;
  link.broken = link.length < 2 || link.end > size;
  return link;
}

}  // namespace jpeg
