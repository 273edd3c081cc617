#include "app/WorkList.h"

#include <array>
#include <span>

#include "platform/FileSystem.h"
#include "platform/VirtualFileSystems.h"

namespace app {
namespace {

struct Walk {
  std::span<const std::string> masks;
  // One list per mask.
  std::span<std::vector<std::string>*> lists;
  bool intoSubfolders;
  std::vector<std::string>* foldersNotRead;
  bool intoHiddenFolders;
  platform::VirtualFileSystems virtualFileSystems;

  void NotRead(const std::string& folder) const {
    if (foldersNotRead != nullptr) foldersNotRead->push_back(folder);
  }
};

// Takes the folder's own files that match each mask into that mask's list; false when a match
// had to be left out because its path is too long to be opened.
bool TakeFiles(const std::string& folder, const std::vector<platform::FolderEntry>& entries,
               const Walk& walk) {
  bool allTaken = true;
  for (const auto& entry : entries) {
    if (entry.kind != platform::EntryKind::File) continue;
    for (std::size_t i = 0; i < walk.masks.size(); ++i) {
      if (!platform::MatchesMask(entry.name, walk.masks[i])) continue;
      std::string path = folder + entry.name;
      if (platform::FitsPathLimit(path)) {
        walk.lists[i]->push_back(std::move(path));
      } else {
        allTaken = false;
      }
    }
  }
  return allTaken;
}

// Walks the tree once and gathers the files of each mask into its own list, each list in the
// order a walk for its mask alone would give: a folder's own files, then its subfolders.
void CollectByMasks(const std::string& folder, const Walk& walk) {
  std::vector<platform::FolderEntry> entries;
  const platform::Listing listing = platform::ListFolderEntries(folder, entries);
  if (listing == platform::Listing::Unreadable) walk.NotRead(folder);
  if (listing != platform::Listing::Listed) return;
  if (!TakeFiles(folder, entries, walk)) walk.NotRead(folder);
  if (!walk.intoSubfolders) return;
  for (const auto& entry : entries) {
    if (entry.kind != platform::EntryKind::Folder || (entry.hidden && !walk.intoHiddenFolders))
      continue;
    const std::string subfolder = folder + entry.name + platform::kSeparator;
    if (!walk.virtualFileSystems.Holds(subfolder)) CollectByMasks(subfolder, walk);
  }
}

// The "*.jpg" files, then the "*.jpeg" files, of one walk.
void CollectJpegs(const std::string& folder, bool intoSubfolders,
                  std::vector<std::string>& workList, std::vector<std::string>* foldersNotRead,
                  bool intoHiddenFolders) {
  std::vector<std::string> jpeg;
  const std::array<std::string, 2> masks{"*.jpg", "*.jpeg"};
  std::array<std::vector<std::string>*, 2> lists{&workList, &jpeg};
  CollectByMasks(platform::WithSeparator(folder),
                 Walk{masks, lists, intoSubfolders, foldersNotRead, intoHiddenFolders, {}});
  workList.insert(workList.end(), std::make_move_iterator(jpeg.begin()),
                  std::make_move_iterator(jpeg.end()));
}

}  // namespace

void CollectFilesRecursive(const std::string& pattern, std::vector<std::string>& workList,
                           std::vector<std::string>* foldersNotRead) {
  const std::size_t split = pattern.rfind(platform::kSeparator);
  const std::string folder = split == std::string::npos ? "./" : pattern.substr(0, split + 1);
  const std::array<std::string, 1> masks{pattern.substr(split + 1)};
  std::array<std::vector<std::string>*, 1> lists{&workList};
  CollectByMasks(folder, Walk{masks, lists, true, foldersNotRead, false, {}});
}

void CollectJpegTree(const std::string& folder, std::vector<std::string>& workList,
                     std::vector<std::string>* foldersNotRead, bool intoHiddenFolders) {
  CollectJpegs(folder, true, workList, foldersNotRead, intoHiddenFolders);
}

void CollectJpegFolder(const std::string& folder, std::vector<std::string>& workList,
                       std::vector<std::string>* foldersNotRead) {
  CollectJpegs(folder, false, workList, foldersNotRead, false);
}

}  // namespace app
