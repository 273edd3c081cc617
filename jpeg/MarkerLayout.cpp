#include "jpeg/MarkerLayout.h"

#include <algorithm>
#include <cstring>

#include "platform/AlignedBuffer.h"

namespace jpeg {
namespace {

constexpr std::int64_t kPage = 4096;
constexpr std::int64_t kBlock = 64 * 1024;

// Reads a source front to back in blocks, for walks that mostly go forward.
class ForwardReader {
 public:
  explicit ForwardReader(ByteSource& source)
      : source_(source), size_(source.Size()), block_(static_cast<std::size_t>(kBlock)) {}

  std::int64_t Size() const { return size_; }

  std::uint8_t operator()(std::int64_t offset) {
    if (offset < start_ || offset >= start_ + count_) Fill(offset);
    return block_.Data()[offset - start_];
  }

  // The offset of the marker that ends the entropy-coded data beginning at `from` (the first of
  // its fill bytes, if it has any), or nothing when the data runs to the end.
  std::optional<std::int64_t> EndOfEntropyData(std::int64_t from) {
    std::int64_t at = from;
    while (at + 1 < size_) {
      (*this)(at);
      const std::uint8_t* first = block_.Data() + (at - start_);
      const auto* found = static_cast<const std::uint8_t*>(
          std::memchr(first, kMarkerPrefix, static_cast<std::size_t>(start_ + count_ - at)));
      if (!found) {
        at = start_ + count_;
        continue;
      }
      at += found - first;
      if (at + 1 >= size_) break;
      const std::uint8_t next = (*this)(at + 1);
      if (next != 0 && !IsRestartMarker(next)) return at;
      at += 2;
    }
    return std::nullopt;
  }

 private:
  void Fill(std::int64_t offset) {
    start_ = offset;
    count_ = std::min(kBlock, size_ - offset);
    source_.Read(offset, block_.Data(), static_cast<std::size_t>(count_));
  }

  ByteSource& source_;
  const std::int64_t size_;
  platform::AlignedBuffer block_;
  std::int64_t start_ = 0;
  std::int64_t count_ = 0;
};

}  // namespace

std::int64_t LastQuarterBound(std::int64_t size) {
  const std::int64_t threeQuarters = size * 3;
  const std::int64_t whole = threeQuarters / 4;
  switch (threeQuarters % 4) {
    case 3:
      return whole + 1;
    case 2:
      return whole % 2 == 0 ? whole : whole + 1;
    default:
      return whole;
  }
}

std::optional<std::int64_t> LastEndOfImage(ByteSource& source, std::int64_t lowest) {
  static platform::ThreadBuffer block;
  std::uint8_t* const buffer = block.Get().Room(static_cast<std::size_t>(kBlock));
  std::int64_t blockEnd = source.Size();
  std::int64_t blockStart = (blockEnd - 2) / kPage * kPage;
  int carried = -1;  // the first byte of the block read before, which pairs with this block's last
  while (blockEnd > lowest) {
    blockStart = std::max(lowest, blockStart);
    const auto count = static_cast<std::size_t>(blockEnd - blockStart);
    source.Read(blockStart, buffer, count);
    if (carried == kEndOfImage && buffer[count - 1] == kMarkerPrefix) return blockEnd - 1;
    for (std::size_t i = count - 1; i-- > 0;) {
      if (buffer[i] == kMarkerPrefix && buffer[i + 1] == kEndOfImage)
        return blockStart + static_cast<std::int64_t>(i);
    }
    carried = buffer[0];
    blockEnd = blockStart;
    blockStart = blockEnd - kBlock;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ImageEnd(ByteSource& source) {
  ForwardReader bytes(source);
  const std::int64_t size = bytes.Size();
  if (size < 2 || bytes(0) != kMarkerPrefix || bytes(1) != kStartOfImage) return std::nullopt;
  std::int64_t next = 2;
  bool scanned = false;
  for (;;) {
    const ChainLink link = LinkAt(bytes, next, size);
    if (!link.code || link.broken || *link.code == kStartOfImage) return std::nullopt;
    // Before any scan the marker ends tables, not a picture.
    if (*link.code == kEndOfImage) return scanned ? std::optional(link.end) : std::nullopt;
    next = link.end;
    if (*link.code == kStartOfScan) {
      scanned = true;
      const std::optional<std::int64_t> marker = bytes.EndOfEntropyData(next);
      if (!marker) return std::nullopt;
      next = *marker;
    }
  }
}

}  // namespace jpeg
