#include "app/IniFile.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Utf8Paths.h"
#include "ui/Catalogue.h"

namespace app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int32_t kLineBreakRefusedTextId = 1605;

struct Line {
  std::string text;
  std::string end;  // "\r\n", "\n", or empty for a last line without one
};

// The file as it stands, so that a write changes one line and keeps every other byte.
struct Lines {
  std::vector<Line> lines;
  bool byteOrderMark = false;  // some editors write one; it is kept
  std::string lineEnd = "\n";  // for new lines: the file's first line end
};

Lines ReadLines(const std::string& path) {
  Lines file;
  std::ifstream in(platform::FileSystemPath(path), std::ios::binary);
  if (!in) return file;
  std::ostringstream content;
  content << in.rdbuf();
  std::string_view data = content.view();
  if (data.starts_with(kByteOrderMark)) {
    file.byteOrderMark = true;
    data.remove_prefix(kByteOrderMark.size());
  }
  bool styleSeen = false;
  while (!data.empty()) {
    const std::size_t newline = data.find('\n');
    Line line;
    if (newline == std::string_view::npos && data.ends_with('\r')) {
      // A carriage return that ends the file ends its last line, as it would with a line feed
      // after it; the next write gives that line the whole line end.
      line.text = data.substr(0, data.size() - 1);
      line.end = "\r\n";
      data = {};
    } else if (newline == std::string_view::npos) {
      line.text = data;
      data = {};
    } else {
      const bool crlf = newline > 0 && data[newline - 1] == '\r';
      line.text = data.substr(0, crlf ? newline - 1 : newline);
      line.end = crlf ? "\r\n" : "\n";
      data.remove_prefix(newline + 1);
      if (!styleSeen) file.lineEnd = line.end;
      styleSeen = true;
    }
    file.lines.push_back(std::move(line));
  }
  return file;
}

// Inserts a line before index `at`. A line before it that had no line end gets one, and the new
// line then ends the file as that line did.
void InsertLine(Lines& file, std::size_t at, std::string text) {
  Line line{std::move(text), file.lineEnd};
  if (at > 0 && file.lines[at - 1].end.empty()) {
    file.lines[at - 1].end = file.lineEnd;
    line.end.clear();
  }
  file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// Where a write goes: through every symbolic link to the file it names, so that the link stays
// and its target gets the new content.
std::string WriteTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target = platform::FileSystemPath(path);
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
    const fs::path next = fs::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return platform::Utf8Path(target);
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

Position Locate(const Lines& file, const std::string& section, const std::string& key) {
  Position position;
  bool inSection = false;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const std::string& line = file.lines[i].text;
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

// Worded like the file errors, in the language chosen for them; German until one is chosen.
std::string LineBreakRefusedText(const std::string& key) {
  const std::string german = ui::CatalogueText(kLineBreakRefusedTextId);
  return platform::FillIn(platform::ErrorText(kLineBreakRefusedTextId, german), {key});
}

std::string Join(const Lines& file) {
  std::string data(file.byteOrderMark ? kByteOrderMark : std::string_view());
  for (const Line& line : file.lines) data += line.text + line.end;
  return data;
}

}  // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const Lines file = ReadLines(path_);
  const Position position = Locate(file, section, key);
  return position.key ? ValueOf(file.lines[*position.key].text) : defaultValue;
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
  // A line break would end the value early and add lines of its own: a folder name holding one
  // could set any key.
  if (value.find_first_of("\r\n") != std::string::npos)
    throw platform::FileError(LineBreakRefusedText(key));
  Lines file = ReadLines(path_);
  const Position position = Locate(file, section, key);
  if (position.key) {
    std::string& line = file.lines[*position.key].text;
    line = line.substr(0, line.find('=')) + "=" + value;
  } else if (position.section) {
    InsertLine(file, position.insertAt + 1, key + "=" + value);
  } else {
    if (!file.lines.empty() && !Trim(file.lines.back().text).empty())
      InsertLine(file, file.lines.size(), std::string());
    InsertLine(file, file.lines.size(), "[" + section + "]");
    InsertLine(file, file.lines.size(), key + "=" + value);
    file.lines.back().end = file.lineEnd;
  }
  const std::string data = Join(file);
  platform::WriteWholeFile(WriteTarget(path_), data.data(), data.size());
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace app
