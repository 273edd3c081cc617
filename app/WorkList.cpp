#include "app/WorkList.h"

#include <array>
#include <span>

#include "platform/FileSystem.h"
#include "platform/VirtualFileSystems.h"

namespace app {
namespace {

// Walks the tree once and gathers the files of each mask into its own list, each list in the
// order a walk for its mask alone would give: a folder's own files, then its subfolders.
void CollectByMasks(const std::string& folder, std::span<const std::string> masks,
                    std::span<std::vector<std::string>*> lists,
                    const platform::VirtualFileSystems& virtualFileSystems) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const auto& entry : entries) {
    if (entry.kind != platform::EntryKind::File) continue;
    for (std::size_t i = 0; i < masks.size(); ++i) {
      if (platform::MatchesMask(entry.name, masks[i])) lists[i]->push_back(folder + entry.name);
    }
  }
  for (const auto& entry : entries) {
    if (entry.kind != platform::EntryKind::Folder || entry.hidden) continue;
    const std::string subfolder = folder + entry.name + platform::kSeparator;
    if (!virtualFileSystems.Holds(subfolder))
      CollectByMasks(subfolder, masks, lists, virtualFileSystems);
  }
}

}  // namespace

void CollectFilesRecursive(const std::string& pattern, std::vector<std::string>& workList) {
  const std::size_t split = pattern.rfind(platform::kSeparator);
  const std::string folder = split == std::string::npos ? "./" : pattern.substr(0, split + 1);
  const std::array<std::string, 1> masks{pattern.substr(split + 1)};
  std::array<std::vector<std::string>*, 1> lists{&workList};
  CollectByMasks(folder, masks, lists, platform::VirtualFileSystems());
}

void CollectJpegTree(const std::string& folder, std::vector<std::string>& workList) {
  std::vector<std::string> jpeg;
  const std::array<std::string, 2> masks{"*.jpg", "*.jpeg"};
  std::array<std::vector<std::string>*, 2> lists{&workList, &jpeg};
  CollectByMasks(platform::WithSeparator(folder), masks, lists, platform::VirtualFileSystems());
  workList.insert(workList.end(), std::make_move_iterator(jpeg.begin()),
                  std::make_move_iterator(jpeg.end()));
}

}  // namespace app
