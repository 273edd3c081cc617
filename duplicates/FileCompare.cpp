#include "duplicates/FileCompare.h"

#include <algorithm>
#include <cstring>

#include "ui/Catalogue.h"

namespace duplicates {

namespace {

constexpr std::int32_t kDoesNotExistText = 9000;

// Files of one size that differ mostly do so near their start, so the first read is short; the
// rest goes in large blocks to keep the number of system calls low.
constexpr std::size_t kFirstBlockSize = 4096;
constexpr std::size_t kBlockSize = 256 * 1024;

// Where two blocks known to differ first differ: narrowed down with memcmp, which is many times
// faster than a byte loop over a block that differs only near its end.
std::size_t MismatchOffset(const unsigned char* a, const unsigned char* b, std::size_t count) {
  constexpr std::size_t kChunk = 256;
  std::size_t offset = 0;
  while (count - offset > kChunk && std::memcmp(a + offset, b + offset, kChunk) == 0) {
    offset += kChunk;
  }
  return static_cast<std::size_t>(std::mismatch(a + offset, a + count, b + offset).first - a);
}

}  // namespace

MissingFileError MissingFile(const std::string& path, std::int32_t languageOffset) {
  return MissingFileError(path + ui::LoadText(kDoesNotExistText, languageOffset));
}

TFileCompare::TFileCompare(std::int32_t languageOffset)
    : languageOffset_(languageOffset), block1_(kBlockSize), block2_(kBlockSize) {}

std::string TFileCompare::CheckedName(const std::string& path) const {
  if (!platform::IsFile(path)) throw MissingFile(path, languageOffset_);
  return path;
}

void TFileCompare::SetFileName1(const std::string& path) { fileName1_ = CheckedName(path); }

void TFileCompare::SetFileName2(const std::string& path) { fileName2_ = CheckedName(path); }

bool TFileCompare::Compare() {
  const platform::ReadFile first(fileName1_);
  const platform::ReadFile second(fileName2_);
  return first.Size() == second.Size() && FirstDifference(first, second) == second.Size();
}

std::int64_t TFileCompare::FirstDifference(const platform::ReadFile& first,
                                           const platform::ReadFile& second) {
  const std::int64_t size = second.Size();
  std::int64_t offset = 0;
  std::size_t blockSize = kFirstBlockSize;
  while (offset < size) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), size - offset));
    first.ReadExactlyAt(offset, block1_.Data(), count);
    second.ReadExactlyAt(offset, block2_.Data(), count);
    if (std::memcmp(block1_.Data(), block2_.Data(), count) != 0) {
      return offset +
             static_cast<std::int64_t>(MismatchOffset(block1_.Data(), block2_.Data(), count));
    }
    offset += static_cast<std::int64_t>(count);
    blockSize = kBlockSize;
  }
  return size;
}

}  // namespace duplicates
