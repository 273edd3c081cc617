// Temporary folders and small file helpers for the tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with all its content (write bits
// restored first) when the object ends. Path() ends with the separator.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + relative.
  std::string operator/(const std::string& relative) const { return path_ + relative; }

 private:
  std::string path_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void WriteBytes(const std::string& path, const std::string& bytes);
// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
void MakeFolders(const std::string& path);
void MakeReadOnly(const std::string& path);
// The names in a folder, sorted; none when it cannot be listed.
std::vector<std::string> NamesIn(const std::string& folder);

}  // namespace testsupport
