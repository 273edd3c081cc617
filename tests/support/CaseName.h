// Readable names for the rows of a table of test cases.
#pragma once

#include <cctype>
#include <string>

namespace testsupport {

// The row's index followed by its description, reduced to what a test name may hold.
inline std::string CaseName(std::size_t index, const std::string& description) {
  std::string name = std::to_string(index) + "_";
  for (const char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace testsupport
