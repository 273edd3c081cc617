// The settings reader on any file. The input is the file's content, then a NUL byte, a byte
// choosing the section and the key, and the value to write. What must hold: a written value
// reads back as written, and no other key the program uses reads otherwise than before.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/IniFile.h"
#include "platform/FileSystem.h"

namespace {

const std::vector<std::string> kSections = {"Optionen", "optionen", "Andere"};
const std::vector<std::string> kKeys = {"Startverzeichnis", "Protokolldatei", "LetzteAktion",
                                        "Sprache", "Sprachwahl"};

std::string Path() { return FuzzFolder() + "Morvalen.ini"; }

// A value as the reader gives it back: no line break, no blanks or quotes around it.
std::string Storable(std::string value) {
  std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
  const auto first = value.find_first_not_of(" \t\"");
  if (first == std::string::npos) return "v";
  return value.substr(first, value.find_last_not_of(" \t\"") - first + 1);
}

std::vector<std::string> ReadAll(const app::IniFile& file) {
  std::vector<std::string> values;
  for (const std::string& section : kSections) {
    for (const std::string& key : kKeys) values.push_back(file.ReadString(section, key, "\x01"));
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string content = input.substr(0, split);
  const unsigned char choice =
      split != std::string::npos && split + 1 < input.size() ? input[split + 1] : 0;
  const std::string value = Storable(
      split != std::string::npos && split + 2 < input.size() ? input.substr(split + 2) : "");
  std::ofstream(Path(), std::ios::binary | std::ios::trunc) << content;

  app::IniFile file(Path());
  file.ReadInteger("Optionen", "Sprache", 7);
  file.ReadBool("Optionen", "Sprachwahl", true);
  const std::size_t sectionIndex = choice % kSections.size();
  const std::size_t keyIndex = (choice / kSections.size()) % kKeys.size();
  const std::string& section = kSections[sectionIndex];
  const std::string& key = kKeys[keyIndex];

  std::vector<std::string> before = ReadAll(file);
  file.WriteString(section, key, value);
  FUZZ_CHECK(file.ReadString(section, key, "") == value);
  std::vector<std::string> after = ReadAll(file);
  // The two spellings of one section name are one section.
  for (std::size_t s = 0; s < kSections.size(); ++s) {
    if (s == sectionIndex || (s < 2 && sectionIndex < 2)) {
      before[s * kKeys.size() + keyIndex] = after[s * kKeys.size() + keyIndex];
    }
  }
  FUZZ_CHECK(after == before);

  file.WriteInteger(section, key, static_cast<std::int32_t>(choice) - 100);
  FUZZ_CHECK(file.ReadInteger(section, key, 0) == static_cast<std::int32_t>(choice) - 100);
  return 0;
}
