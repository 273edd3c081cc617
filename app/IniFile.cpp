#include "app/IniFile.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/FileSystem.h"

namespace app {
namespace {

struct Lines {
  std::vector<std::string> text;  // without their line ends
  std::string lineEnd = "\n";     // the file's own style, kept on writing
  bool endsWithLineEnd = true;
};

Lines ReadLines(const std::string& path) {
  Lines lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string data = content.str();
  if (data.find("\r\n") != std::string::npos) lines.lineEnd = "\r\n";
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.text.push_back(std::move(line));
    lines.endsWithLineEnd = !last;
    start = end + 1;
  }
  return lines;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  const auto close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

// The key name of a "key=value" line; comments and other lines have none.
std::optional<std::string> KeyOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const auto equals = trimmed.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return Trim(trimmed.substr(0, equals));
}

struct Position {
  std::optional<std::size_t> section;  // index of the section line
  std::optional<std::size_t> key;      // index of the key line
  std::size_t insertAt = 0;            // after the section's last non-empty line
};

Position Locate(const Lines& lines, const std::string& section, const std::string& key) {
  Position position;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.text.size(); ++i) {
    const std::string& line = lines.text[i];
    if (const auto name = SectionOf(line)) {
      if (inSection) break;
      inSection = EqualIgnoringCase(*name, section);
      if (inSection) position.section = position.insertAt = i;
      continue;
    }
    if (!inSection) continue;
    if (!Trim(line).empty()) position.insertAt = i;
    const auto name = KeyOf(line);
    if (name && EqualIgnoringCase(*name, key)) {
      position.key = i;
      return position;
    }
  }
  return position;
}

std::string ValueOf(const std::string& line) {
  std::string value = Trim(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

std::string Join(const Lines& lines) {
  std::string data;
  for (std::size_t i = 0; i < lines.text.size(); ++i) {
    data += lines.text[i];
    if (i + 1 < lines.text.size() || lines.endsWithLineEnd) data += lines.lineEnd;
  }
  return data;
}

}  // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const Lines lines = ReadLines(path_);
  const Position position = Locate(lines, section, key);
  return position.key ? ValueOf(lines.text[*position.key]) : defaultValue;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t defaultValue) const {
  const std::string text = ReadString(section, key, std::string());
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return defaultValue;
  return value;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Lines lines = ReadLines(path_);
  const Position position = Locate(lines, section, key);
  if (position.key) {
    const std::string& line = lines.text[*position.key];
    lines.text[*position.key] = line.substr(0, line.find('=')) + "=" + value;
  } else if (position.section) {
    lines.text.insert(lines.text.begin() + static_cast<std::ptrdiff_t>(position.insertAt) + 1,
                      key + "=" + value);
  } else {
    if (!lines.text.empty() && !Trim(lines.text.back()).empty()) lines.text.emplace_back();
    lines.text.push_back("[" + section + "]");
    lines.text.push_back(key + "=" + value);
    lines.endsWithLineEnd = true;
  }
  const std::string data = Join(lines);
  platform::WriteWholeFile(path_, data.data(), data.size());
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace app
