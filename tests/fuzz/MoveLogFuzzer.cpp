// The move log's reader on any content. What must hold: every pair the undo would move is one a
// defect run writes (two absolute paths without line breaks, the new one named "Defekt" + digits +
// "_" + the old one's name), no path keeps a line end, and the pairs written back as a log read
// back the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "defects/DefectSearch.h"
#include "platform/FileSystem.h"

namespace {

bool HoldsLineFeed(const std::string& path) { return path.find('\n') != std::string::npos; }

void CheckRunPair(const defects::LoggedMove& pair) {
  FUZZ_CHECK(pair.oldPath.starts_with('/') && pair.newPath.starts_with('/'));
  FUZZ_CHECK(pair.oldPath.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(pair.newPath.find_first_of("\r\n") == std::string::npos);
  const std::string name = platform::FileNameOf(pair.newPath);
  const std::string own = platform::FileNameOf(pair.oldPath);
  FUZZ_CHECK(!own.empty() && name.starts_with("Defekt") && name.ends_with("_" + own));
  const std::string number = name.substr(6, name.size() - 6 - own.size() - 1);
  FUZZ_CHECK(!number.empty() && std::all_of(number.begin(), number.end(),
                                            [](char c) { return c >= '0' && c <= '9'; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::vector<defects::LoggedMove> pairs = defects::MoveLogPairs(content);
  const auto lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) +
                     (content.empty() || content.ends_with('\n') ? 0 : 1);
  FUZZ_CHECK(pairs.size() == (lines + 1) / 2);
  std::string written;
  for (const defects::LoggedMove& pair : pairs) {
    FUZZ_CHECK(!HoldsLineFeed(pair.oldPath) && !HoldsLineFeed(pair.newPath));
    if (defects::IsRunPair(pair.oldPath, pair.newPath)) CheckRunPair(pair);
    written += pair.oldPath + "\r\n" + pair.newPath + "\r\n";
  }
  const std::vector<defects::LoggedMove> again = defects::MoveLogPairs(written);
  FUZZ_CHECK(again.size() == pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    FUZZ_CHECK(again[i].oldPath == pairs[i].oldPath && again[i].newPath == pairs[i].newPath);
  }
  return 0;
}
