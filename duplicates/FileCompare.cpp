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

}  // namespace

TFileCompare::TFileCompare(std::int32_t languageOffset)
    : languageOffset_(languageOffset),
      block1_(std::make_unique<unsigned char[]>(kBlockSize)),
      block2_(std::make_unique<unsigned char[]>(kBlockSize)) {}

std::string TFileCompare::CheckedName(const std::string& path) const {
  if (!platform::IsFile(path)) {
    throw MissingFileError(path + ui::LoadText(kDoesNotExistText, languageOffset_));
  }
  return path;
}

void TFileCompare::SetFileName1(const std::string& path) { fileName1_ = CheckedName(path); }

void TFileCompare::SetFileName2(const std::string& path) { fileName2_ = CheckedName(path); }

bool TFileCompare::Compare() {
  const platform::ReadFile file1(fileName1_);
  const platform::ReadFile file2(fileName2_);
  if (file1.Size() != file2.Size()) return false;
  return SameBytes(file1, file2);
}

bool TFileCompare::SameBytes(const platform::ReadFile& file1, const platform::ReadFile& file2) {
  const std::int64_t size = file1.Size();
  std::int64_t offset = 0;
  std::size_t blockSize = kFirstBlockSize;
  while (offset < size) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), size - offset));
    file1.ReadExactlyAt(offset, block1_.get(), count);
    file2.ReadExactlyAt(offset, block2_.get(), count);
    if (std::memcmp(block1_.get(), block2_.get(), count) != 0) return false;
    offset += static_cast<std::int64_t>(count);
    blockSize = kBlockSize;
  }
  return true;
}

}  // namespace duplicates
