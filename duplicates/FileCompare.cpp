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
// How much of the first file is kept in memory while it stays the first name.
constexpr std::size_t kKeptHeadSize = 1024 * 1024;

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
    : languageOffset_(languageOffset),
      firstHead_(std::make_unique_for_overwrite<unsigned char[]>(kKeptHeadSize)),
      block1_(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize)),
      block2_(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize)) {}

std::string TFileCompare::CheckedName(const std::string& path) const {
  if (!platform::IsFile(path)) throw MissingFile(path, languageOffset_);
  return path;
}

void TFileCompare::SetFileName1(const std::string& path) { fileName1_ = CheckedName(path); }

void TFileCompare::SetFileName2(const std::string& path) { fileName2_ = CheckedName(path); }

bool TFileCompare::Compare() {
  if (withinGroup_) return CompareWithinGroup();
  // Outside a group nothing may stay open or known after the comparison, on any way out.
  struct ForgetOnExit {
    TFileCompare& compare;
    ~ForgetOnExit() { compare.Forget(); }
  } forget{*this};
  return CompareWithinGroup();
}

void TFileCompare::BeginGroup() {
  Forget();
  withinGroup_ = true;
}

void TFileCompare::Forget() {
  firstName_.clear();
  firstFile_.reset();
  firstHeadSize_ = 0;
  differences_.clear();
  earlierDifferences_.clear();
}

bool TFileCompare::CompareWithinGroup() {
  if (fileName1_ != firstName_) ForgetFirstFile();
  std::int64_t start = 0;
  const auto first = earlierDifferences_.find(fileName1_);
  const auto second = earlierDifferences_.find(fileName2_);
  if (first != earlierDifferences_.end() && second != earlierDifferences_.end()) {
    if (first->second != second->second) {
      differences_[fileName2_] = std::min(first->second, second->second);
      return false;
    }
    start = first->second;
  }
  const platform::ReadFile& firstFile = FirstFile();
  const platform::ReadFile secondFile(fileName2_);
  if (firstFile.Size() != secondFile.Size()) return false;
  const std::int64_t difference = FirstDifference(secondFile, start);
  differences_[fileName2_] = difference;
  return difference == secondFile.Size();
}

// What was learnt about the first file's differences becomes the earlier knowledge.
void TFileCompare::ForgetFirstFile() {
  firstName_ = fileName1_;
  firstFile_.reset();
  firstHeadSize_ = 0;
  earlierDifferences_ = std::move(differences_);
  differences_.clear();
}

const platform::ReadFile& TFileCompare::FirstFile() {
  if (!firstFile_) firstFile_ = std::make_unique<platform::ReadFile>(fileName1_);
  return *firstFile_;
}

const unsigned char* TFileCompare::FirstFileBytes(std::int64_t offset, std::size_t count) {
  const auto end = static_cast<std::size_t>(offset) + count;
  if (end > kKeptHeadSize) {
    firstFile_->ReadExactlyAt(offset, block1_.get(), count);
    return block1_.get();
  }
  if (end > firstHeadSize_) {
    firstFile_->ReadExactlyAt(static_cast<std::int64_t>(firstHeadSize_),
                              firstHead_.get() + firstHeadSize_, end - firstHeadSize_);
    firstHeadSize_ = end;
  }
  return firstHead_.get() + offset;
}

std::int64_t TFileCompare::FirstDifference(const platform::ReadFile& second, std::int64_t start) {
  const std::int64_t size = second.Size();
  std::int64_t offset = start;
  std::size_t blockSize = kFirstBlockSize;
  while (offset < size) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), size - offset));
    const unsigned char* firstBytes = FirstFileBytes(offset, count);
    second.ReadExactlyAt(offset, block2_.get(), count);
    if (std::memcmp(firstBytes, block2_.get(), count) != 0) {
      return offset + static_cast<std::int64_t>(MismatchOffset(firstBytes, block2_.get(), count));
    }
    offset += static_cast<std::int64_t>(count);
    blockSize = kBlockSize;
  }
  return size;
}

}  // namespace duplicates
