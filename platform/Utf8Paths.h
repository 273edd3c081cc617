// The program's UTF-8 paths as std::filesystem takes them. A path made from a plain string is
// read in the ANSI code page on Windows, which cannot hold every name and drops some UTF-8
// bytes; on Linux both ways are the same.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path FileSystemPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace platform
