#include "app/WorkList.h"

#include "platform/FileSystem.h"

namespace app {

void CollectFilesRecursive(const std::string& pattern, std::vector<std::string>& workList) {
  const std::size_t split = pattern.rfind(platform::kSeparator);
  const std::string folder = platform::WithSeparator(
      split == std::string::npos ? std::string() : pattern.substr(0, split));
  const std::string mask = split == std::string::npos ? pattern : pattern.substr(split + 1);

  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::File && platform::MatchesMask(entry.name, mask))
      workList.push_back(folder + entry.name);
  }
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::Folder && !entry.hidden)
      CollectFilesRecursive(folder + entry.name + platform::kSeparator + mask, workList);
  }
}

void CollectJpegTree(const std::string& folder, std::vector<std::string>& workList) {
  const std::string root = platform::WithSeparator(folder);
  CollectFilesRecursive(root + "*.jpg", workList);
  CollectFilesRecursive(root + "*.jpeg", workList);
}

}  // namespace app
