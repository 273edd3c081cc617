// What morvalen-cli writes: records on standard output, messages and progress on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Catalogue.h"

namespace cli {

enum class Format { Lines, NulSeparated, Json };

// Writes records byte for byte, each ended by a line break or, for -0, by a NUL; a group (a set of
// duplicates) is closed by an empty record. What is written reaches a pipe at once: each record,
// or, where the records come in groups, each group.
class RecordWriter {
 public:
  enum class Flush { EachRecord, EachGroup };

  RecordWriter(std::ostream& out, Format format, Flush flush = Flush::EachRecord)
      : out_(out), format_(format), flush_(flush) {}
  void Record(const std::string& text);
  void EndGroup();

 private:
  std::ostream& out_;
  Format format_;
  Flush flush_;
};

// A JSON string literal. Bytes that are not UTF-8 become the escapes \udc80 to \udcff, so a
// reader that decodes with surrogate escapes (Python's os.fsencode, say) gets the exact name back.
std::string JsonString(const std::string& bytes);
std::string JsonStringArray(const std::vector<std::string>& items);

// The catalogue's text in the chosen language where it has one, else the English text given.
std::string Text(std::int32_t id, std::int32_t languageOffset, const std::string& english);
// The catalogue's text in the chosen language, each "%s" in it filled in by the next value.
std::string Message(std::int32_t id, std::int32_t languageOffset,
                    std::initializer_list<std::string_view> values = {});
using ui::MissingPathText;

// A progress line on standard error, rewritten in place at most a few times a second; off unless
// standard error is a terminal.
class Progress {
 public:
  Progress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // True when a new line is to be shown now; the caller then builds it and calls Show.
  bool Due();
  void Show(const std::string& line);
  // Replaces the progress line with a closing text.
  void Finish(const std::string& text);
  void Clear();

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace cli
