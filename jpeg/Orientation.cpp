/*
 * Walks the JPEG marker chain to the first APP1 segment named Exif, then searches the first
 * directory of the TIFF data inside it for the orientation. Every failure on the way, from a
 * broken chain to a value out of range, ends in 1. ReadOrder has to succeed before other numbers
 * are read, since Word and Long depend on the byte order it finds.
 */
#include "jpeg/Orientation.h"

#include <cstring>

#include "jpeg/MarkerLayout.h"

namespace jpeg {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr char kExifName[] = "Exif\0";  // six bytes with the terminator

// The TIFF structure inside the segment, in its own byte order.
class Tiff {
 public:
  explicit Tiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ReadOrder() {
    if (bytes_.size() < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') {
      little_ = true;
    } else if (!(bytes_[0] == 'M' && bytes_[1] == 'M')) {
      return false;
    }
    return Word(2) == 42;
  }
  bool Has(std::size_t at, std::size_t length) const {
    // Subtracts instead of adding, because at + length could wrap round; the first test keeps the
    // difference from going below zero.
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }
  // Checks no bounds: the caller proves the range first, through Has or the eight bytes ReadOrder
  // demands.
  std::uint32_t Word(std::size_t at) const {
    return little_ ? bytes_[at] | bytes_[at + 1] << 8 : bytes_[at] << 8 | bytes_[at + 1];
  }
  std::uint32_t Long(std::size_t at) const {
    return little_ ? Word(at) | Word(at + 2) << 16 : Word(at) << 16 | Word(at + 2);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_ = false;
};

int OrientationInTiff(std::span<const std::uint8_t> bytes) {
  Tiff tiff(bytes);
  if (!tiff.ReadOrder()) return 1;
  const std::size_t directory = tiff.Long(4);
  if (!tiff.Has(directory, 2)) return 1;
  const std::size_t entries = tiff.Word(directory);
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 1 starts at
    // 22.
    const std::size_t entry = directory + 2 + 12 * i;
    if (!tiff.Has(entry, 12)) return 1;
    if (tiff.Word(entry) != kOrientationTag) continue;
    if (tiff.Word(entry + 2) != kShortType) return 1;
    // A short fills the first two bytes of the four-byte value field in either byte order, so Long
    // would be wrong here.
    const std::uint32_t value = tiff.Word(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> bytes) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (size < 4 || bytes[0] != kMarkerPrefix || bytes[1] != kStartOfImage) return 1;
  const auto byteAt = [&](std::int64_t at) { return bytes[static_cast<std::size_t>(at)]; };
  for (std::int64_t at = 2; at < size;) {
    const ChainLink link = LinkAt(byteAt, at, size);
    if (!link.code || link.broken || *link.code == kStartOfScan || *link.code == kEndOfImage)
      return 1;
    // The length counts its own two bytes and the six of the name, so at 8 no TIFF data is left.
    if (*link.code == kApplication1 && link.length > 8) {
      const auto data = static_cast<std::size_t>(link.marker + 4);
      const auto length = static_cast<std::size_t>(link.length) - 2;
      if (std::memcmp(bytes.data() + data, kExifName, 6) == 0)
        return OrientationInTiff(bytes.subspan(data + 6, length - 6));
    }
    at = link.end;
  }
  return 1;
}

}  // namespace jpeg
