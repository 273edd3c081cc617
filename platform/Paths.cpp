// What paths and names are, the same on every system.
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// Only the ASCII letters are folded; the bytes of any other letter must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "abcb" fits "*b" in steps: the star first takes nothing, then "a"; the "b" at index 1 fits but
// leaves "cb" over, so the star grows until the last "b" ends both name and mask.
bool MatchesOneMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with backtracking to the last '*'.
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      // The last star takes one more character of the name and the mask resumes just behind it.
      // Since starName only grows, the loop ends.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  return path;
}

bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
  // A drive letter needs the separator after its colon: "C:" or "C:name" does not count as
  // absolute.
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && path[2] == kSeparator;
  return drive || path.rfind("\\\\", 0) == 0;
#else
  return !path.empty() && path.front() == kSeparator;
#endif
}

std::string FileNameOf(const std::string& path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FolderOf(const std::string& path) {
  const auto pos = path.rfind(kSeparator);
  // The separator stays with the folder, so FolderOf plus FileNameOf gives the path again; a bare
  // name has an empty folder.
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

bool MatchesMask(std::string_view name, std::string_view masks) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = masks.find(';', start);
    const std::string_view mask =
        masks.substr(start, end == std::string_view::npos ? end : end - start);
    // Empty masks are passed over, so an empty list matches no name, and neither does the end of
    // "*.txt;".
    if (!mask.empty() && MatchesOneMask(name, mask)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace platform
