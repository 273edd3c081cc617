// The settings file, read and written like the profile functions of the program's home system.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Section and key names are matched without regard to case. A missing file, section or key
// gives the default. Every write changes that one key in place and leaves every other line
// (comments and unknown keys included) as it was; it creates the file or the section when
// missing. The file is opened for each call and not held open in between.
class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal integers; a value that is not a number gives the default.
  std::int32_t ReadInteger(const std::string& section, const std::string& key,
                           std::int32_t defaultValue) const;
  // True for any number but 0.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Throw platform::FileError when the file cannot be written, or when the value holds a line
  // break, which the file cannot keep (the text names the key and says so); the file is then
  // unchanged.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  std::string path_;
};

}  // namespace app
