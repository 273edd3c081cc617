#include "cli/Collect.h"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "app/WorkList.h"
#include "cli/Output.h"
#include "platform/FileSystem.h"

namespace cli {
namespace {

constexpr std::array<const char*, 2> kMasks{"*.jpg", "*.jpeg"};

platform::EntryKind KindOf(const std::string& path, std::int32_t languageOffset) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw PathError(MissingPathText(path, languageOffset));
  if (S_ISREG(st.st_mode)) return platform::EntryKind::File;
  if (S_ISDIR(st.st_mode)) return platform::EntryKind::Folder;
  if (S_ISLNK(st.st_mode)) throw PathError(path + ": is a symbolic link, which is not followed");
  throw PathError(path + ": is neither a regular file nor a folder");
}

// The folder's own files, as one level of the tree walk takes them.
void CollectFolderFiles(const std::string& folder, std::vector<std::string>& workList) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  for (const char* mask : kMasks) {
    for (const auto& entry : entries) {
      if (entry.kind == platform::EntryKind::File && platform::MatchesMask(entry.name, mask))
        workList.push_back(folder + entry.name);
    }
  }
}

// The path by which a collected file is known whatever way it was reached: the real path of the
// folder it was found through, followed by the rest of its path.
std::string CanonicalFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return folder;
  return platform::WithSeparator(resolved);
}

}  // namespace

void RequireFolder(const std::string& path, std::int32_t languageOffset) {
  if (KindOf(path, languageOffset) != platform::EntryKind::Folder)
    throw PathError(path + ": is not a folder");
}

std::vector<std::string> CollectWorkList(const std::vector<std::string>& paths, bool recursive,
                                         std::int32_t languageOffset) {
  std::vector<platform::EntryKind> kinds;
  for (const std::string& path : paths) kinds.push_back(KindOf(path, languageOffset));
  std::vector<std::string> workList;
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool isFile = kinds[i] == platform::EntryKind::File;
    const std::string folder =
        isFile ? platform::FolderOf(paths[i]) : platform::WithSeparator(paths[i]);
    std::vector<std::string> found;
    if (isFile) {
      found.push_back(paths[i]);
    } else if (recursive) {
      app::CollectJpegTree(folder, found);
    } else {
      CollectFolderFiles(folder, found);
    }
    const std::string canonical = CanonicalFolder(folder.empty() ? "./" : folder);
    for (std::string& path : found) {
      if (taken.insert(canonical + path.substr(folder.size())).second)
        workList.push_back(std::move(path));
    }
  }
  return workList;
}

}  // namespace cli
