#include "defects/EndOfImage.h"

#include <algorithm>
#include <array>

#include "platform/FileSystem.h"

namespace defects {
namespace {

constexpr unsigned char kMarkerFirst = 0xFF;
constexpr unsigned char kMarkerSecond = 0xD9;
// A sound file has its marker in its last bytes, so the first read takes only the rest of the
// page that holds the last pair (a read across two pages costs a third more); a file without one
// is then read in larger blocks, each ending on a page boundary.
constexpr std::int64_t kPage = 4096;
constexpr std::int64_t kNextBlock = 64 * 1024;

// Whether the pair FF D9 starts at any offset from `lowest` to end − 2.
bool HasMarkerFrom(const platform::ReadFile& file, std::int64_t lowest, std::int64_t end) {
  static thread_local std::array<unsigned char, kNextBlock> buffer;
  std::int64_t blockEnd = end;
  std::int64_t blockStart = (end - 2) / kPage * kPage;
  int carried = -1;  // the first byte of the block read before, which pairs with this block's last
  while (blockEnd > lowest) {
    blockStart = std::max(lowest, blockStart);
    const auto count = static_cast<std::size_t>(blockEnd - blockStart);
    file.ReadExactlyAt(blockStart, buffer.data(), count);
    if (carried >= 0 && buffer[count - 1] == kMarkerFirst && carried == kMarkerSecond) return true;
    for (std::size_t i = count - 1; i-- > 0;) {
      if (buffer[i] == kMarkerFirst && buffer[i + 1] == kMarkerSecond) return true;
    }
    carried = buffer[0];
    blockEnd = blockStart;
    blockStart = blockEnd - kNextBlock;
  }
  return false;
}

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

bool TestEndOfImage(const std::string& path) {
  const platform::ReadFile file(path);
  const std::int64_t size = file.Size();
  if (size <= kMinimumTestedSize) return true;
  return !HasMarkerFrom(file, LastQuarterBound(size) + 1, size);
}

}  // namespace defects
