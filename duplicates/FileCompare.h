// Byte-for-byte comparison of two files, fed with one pair of names after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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

  // Declares that the files compared from now until the next BeginGroup (or the end of the
  // object) do not change meanwhile, as in one size group of a duplicate search, which compares
  // a base file with every other file of the group, then the next base with the rest. Within a
  // group the first file stays open, with its leading bytes in memory, while it remains the
  // first name; and where each file first differed from the previous first file is remembered:
  // two files that differ from it at different places differ from each other there, and two
  // that differ from it at one place are equal up to it, so such a pair is answered without
  // reading it again, or only from that place on. Outside a group nothing is kept.
  void BeginGroup();

 private:
  std::string CheckedName(const std::string& path) const;
  bool CompareWithinGroup();
  void Forget();
  void ForgetFirstFile();
  const platform::ReadFile& FirstFile();
  // `count` bytes of the first file at `offset`, from memory where they have been read before.
  const unsigned char* FirstFileBytes(std::int64_t offset, std::size_t count);
  // The offset of the first differing byte at or after `start`, or the size when none differs.
  std::int64_t FirstDifference(const platform::ReadFile& second, std::int64_t start);

  std::int32_t languageOffset_;
  std::string fileName1_;
  std::string fileName2_;

  bool withinGroup_ = false;
  std::string firstName_;  // the first name the members below belong to
  std::unique_ptr<platform::ReadFile> firstFile_;
  std::unique_ptr<unsigned char[]> firstHead_;
  std::size_t firstHeadSize_ = 0;  // bytes of the first file in firstHead_
  // Offsets of the first difference from the first file (the size for an equal file), of the
  // second files compared with it, and the same for the first file before it.
  std::unordered_map<std::string, std::int64_t> differences_;
  std::unordered_map<std::string, std::int64_t> earlierDifferences_;

  std::unique_ptr<unsigned char[]> block1_;
  std::unique_ptr<unsigned char[]> block2_;
};

}  // namespace duplicates
