// Byte-for-byte comparison of two files, fed with one pair of names after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/AlignedBuffer.h"
#include "platform/FileSystem.h"

namespace duplicates {

// A name given to TFileCompare that is no existing file. what() is the path directly followed by
// the catalogue's " existiert nicht." in the chosen language.
class MissingFileError : public platform::FileError {
 public:
  using platform::FileError::FileError;
};

// The refusal of `path` in the language chosen by languageOffset (0, 10000 or 20000).
MissingFileError MissingFile(const std::string& path, std::int32_t languageOffset);

class TFileCompare {
 public:
  // languageOffset chooses the language of the refusal text (0, 10000 or 20000).
  explicit TFileCompare(std::int32_t languageOffset);

  // Each setter takes the path only when it names an existing regular file; otherwise it throws
  // MissingFileError and the previous name stays in use.
  void SetFileName1(const std::string& path);
  void SetFileName2(const std::string& path);

  const std::string& FileName1() const { return fileName1_; }
  const std::string& FileName2() const { return fileName2_; }

  // True when both files have the same size and the same bytes. Opens the first file, then the
  // second (platform::FileError with the open error text when one cannot be opened), and reads
  // both in blocks only as far as their first difference.
  bool Compare();

 private:
  std::string CheckedName(const std::string& path) const;
  // The offset of the first differing byte of two files of one size, or the size when none does.
  std::int64_t FirstDifference(const platform::ReadFile& first, const platform::ReadFile& second);

  std::int32_t languageOffset_;
  std::string fileName1_;
  std::string fileName2_;
  platform::AlignedBuffer block1_;
  platform::AlignedBuffer block2_;
};

}  // namespace duplicates
