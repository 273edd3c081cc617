/*
 * Parses an embedded table of tab-separated rows into one map from number to text and answers
 * lookups from it. The map is built on the first lookup and kept from then on. LoadText adds the
 * language offset to the id, asks CatalogueText and shortens the result; the error texts and the
 * missing-path message go through LoadText too.
 */
#include "ui/Catalogue.h"

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace ui {

extern const unsigned char kCatalogueData[];
extern const std::size_t kCatalogueSize;

namespace {

constexpr std::int32_t kLanguageStep = 10000;
constexpr std::size_t kLanguages = 3;
constexpr std::size_t kMaxCharacters = 254;
constexpr std::int32_t kDoesNotExistText = 9000;

// A field is either empty (no text) or a text in double quotes.
bool ParseField(std::string_view field, std::string& text) {
  // The size test comes first because front() and back() need a non-empty view; it also turns away
  // a lone quote.
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return false;
  text.assign(field.substr(1, field.size() - 2));
  return true;
}

// A row of 7, "Ja", an empty field and "Nee" stores 7 and 20007 and leaves 10007 absent. The first
// column has to start with a number, since stoi throws otherwise. emplace keeps the first text
// stored under a number.
void ParseRow(std::string_view line, std::unordered_map<std::int32_t, std::string>& texts) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return;
  const std::int32_t id = std::stoi(std::string(line.substr(0, tab)));
  std::string_view rest = line.substr(tab + 1);
  for (std::size_t language = 0; language < kLanguages; ++language) {
    const std::size_t end = rest.find('\t');
    std::string text;
    if (ParseField(rest.substr(0, end), text))
      texts.emplace(id + static_cast<std::int32_t>(language) * kLanguageStep, std::move(text));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
}

const std::unordered_map<std::int32_t, std::string>& Texts() {
  static const auto texts = [] {
    std::unordered_map<std::int32_t, std::string> parsed;
    const std::string_view data(reinterpret_cast<const char*>(kCatalogueData), kCatalogueSize);
    std::size_t start = 0;
    while (start < data.size()) {
      std::size_t end = data.find('\n', start);
      if (end == std::string_view::npos) end = data.size();
      const std::string_view line = data.substr(start, end - start);
      if (!line.empty() && line.front() != '#') ParseRow(line, parsed);
      start = end + 1;
    }
    return parsed;
  }();
  return texts;
}

// Cuts a UTF-8 text after its first `limit` characters.
std::string FirstCharacters(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) do not count. With limit 2, "aéb" is cut when b arrives at
    // count 2, which keeps the three bytes of "aé".
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && characters++ == limit) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string CatalogueText(std::int32_t id) {
  const auto& texts = Texts();
  const auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

std::string LoadText(std::int32_t id, std::int32_t languageOffset) {
  // Added in 64 bits, because a sum beyond the 32-bit range would be undefined; such a sum gives
  // no text.
  const std::int64_t shifted = static_cast<std::int64_t>(id) + languageOffset;
  if (shifted < INT32_MIN || shifted > INT32_MAX) return {};
  return FirstCharacters(CatalogueText(static_cast<std::int32_t>(shifted)), kMaxCharacters);
}

void SetErrorLanguage(std::int32_t languageOffset) {
  const bool known = languageOffset == kLanguageStep || languageOffset == 2 * kLanguageStep;
  const std::int32_t offset = known ? languageOffset : 0;
  platform::SetErrorTexts([offset](std::int32_t id) { return LoadText(id, offset); });
}

std::string MissingPathText(const std::string& path, std::int32_t languageOffset) {
  std::string text = LoadText(kDoesNotExistText, languageOffset);
  if (text.empty()) text = " does not exist";
  // A text that begins with a blank follows the path directly; otherwise ": " goes between them.
  return path + (text.starts_with(' ') ? text : ": " + text);
}

}  // namespace ui
