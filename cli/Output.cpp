/*
 * Writes result records, JSON text, catalogue messages and a progress line that is redrawn in
 * place. RecordWriter only ends and flushes records; their text comes ready-made, with JsonString
 * to quote any bytes for JSON. Progress expects Due to be asked before Show, which itself tests
 * neither the setting nor the interval; Clear and Finish take the line away again.
 */
#include "cli/Output.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "ui/Catalogue.h"

namespace cli {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The length of the well-formed UTF-8 sequence at `i`, or 0 when its first byte starts none.
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
  const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Bounds of the second byte. The narrower ones shut out overlong forms (E0, F0), surrogates (ED)
  // and values above U+10FFFF (F4).
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Tested before the later bytes are read, as the string may end inside a sequence.
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

std::string Escape(const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// Each record is flushed, so that a reader at the end of a pipe gets it as soon as it is known.
void RecordWriter::Record(const std::string& text) {
  out_ << text << (format_ == Format::NulSeparated ? '\0' : '\n');
  if (flush_ == Flush::EachRecord) out_ << std::flush;
}

void RecordWriter::EndGroup() {
  // An empty record, flushed whatever flush_ says, so that a finished group does not wait in the
  // buffer.
  out_ << (format_ == Format::NulSeparated ? '\0' : '\n') << std::flush;
}

std::string JsonString(const std::string& bytes) {
  std::string json = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      json += Escape("\\udc%02x", c);
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c < 0x20) {
      json += Escape("\\u%04x", c);
    } else {
      json.append(bytes, i, length);
    }
    i += length;
  }
  return json + "\"";
}

std::string JsonStringArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += ",";
    json += JsonString(items[i]);
  }
  return json + "]";
}

// Falls back to `english` when the catalogue gives an empty text; Message has no such fallback.
std::string Text(std::int32_t id, std::int32_t languageOffset, const std::string& english) {
  const std::string text = ui::LoadText(id, languageOffset);
  return text.empty() ? english : text;
}

std::string Message(std::int32_t id, std::int32_t languageOffset,
                    std::initializer_list<std::string_view> values) {
  return platform::FillIn(ui::LoadText(id, languageOffset), values);
}

bool Progress::Due() {
  if (!enabled_) return false;
  const auto now = std::chrono::steady_clock::now();
  // A line not yet shown, or cleared since, is due at once.
  if (shown_ && now - last_ < kProgressInterval) return false;
  last_ = now;
  return true;
}

void Progress::Show(const std::string& line) {
  // The escape sequence erases what a longer earlier line left behind on the right.
  err_ << '\r' << line << "\x1b[K" << std::flush;
  shown_ = true;
}

void Progress::Finish(const std::string& text) {
  if (!enabled_) return;
  Clear();
  err_ << text << '\n' << std::flush;
}

void Progress::Clear() {
  if (!shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace cli
