/*
 * Walks folder trees and hands each file that matches a mask to a visitor, together with the index
 * of that mask. WalkFiles runs the walk; the collectors after it supply visitors that append the
 * paths to a work list without clearing it first. A folder's own matches come before those of its
 * subfolders, and a folder that cannot be read is noted while the walk goes on with the others.
 */
#include "app/WorkList.h"

#include <array>

#include "platform/FileSystem.h"
#include "platform/VirtualFileSystems.h"

namespace app {
namespace {

// Holds references to the caller's options and callables, so it must not outlive the call that
// supplies them.
class Walk {
 public:
  Walk(std::span<const std::string> masks, const WalkOptions& options, const FileVisitor& visit,
       const FolderHolder& holdFolder)
      : masks_(masks), options_(options), visit_(visit), holdFolder_(holdFolder) {}

  // The folder must end with the separator, because entry names are appended to it directly.
  void Folder(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    platform::ListedFolder* const held = holdFolder_ ? holdFolder_() : nullptr;
    const platform::Listing listing = platform::ListFolderEntries(folder, entries, held);
    if (listing == platform::Listing::Unreadable) NotRead(folder);
    if (listing != platform::Listing::Listed) return;
    // A folder with an overlong match is reported too, although its other matches were visited.
    if (!TakeFiles(folder, entries)) NotRead(folder);
    if (!options_.intoSubfolders) return;
    for (const auto& entry : entries) {
      if (entry.kind != platform::EntryKind::Folder ||
          (entry.hidden && !options_.intoHiddenFolders))
        continue;
      const std::string subfolder = folder + entry.name + platform::kSeparator;
      // Only subfolders are tested here; the folder the walk starts in is listed without this
      // test.
      if (!virtualFileSystems_.Holds(subfolder)) Folder(subfolder);
    }
  }

 private:
  void NotRead(const std::string& folder) const {
    if (options_.foldersNotRead != nullptr) options_.foldersNotRead->push_back(folder);
  }

  // Tells of the folder's own files that match a mask; false when a match had to be left out
  // because its path is too long to be opened.
  bool TakeFiles(const std::string& folder, const std::vector<platform::FolderEntry>& entries) {
    bool allTaken = true;
    for (const auto& entry : entries) {
      if (entry.kind != platform::EntryKind::File) continue;
      // The loop does not stop at a match: a name that fits two masks is visited twice, once with
      // each index.
      for (std::size_t i = 0; i < masks_.size(); ++i) {
        if (!platform::MatchesMask(entry.name, masks_[i])) continue;
        // One buffer for every path of the walk, so that a path is built without a heap block
        // of its own.
        path_.assign(folder).append(entry.name);
        if (platform::FitsPathLimit(path_)) {
          // The next match overwrites this buffer, so a visitor that keeps the path must copy it.
          visit_(path_, i);
        } else {
          allTaken = false;
        }
      }
    }
    return allTaken;
  }

  std::span<const std::string> masks_;
  const WalkOptions& options_;
  const FileVisitor& visit_;
  const FolderHolder& holdFolder_;
  platform::VirtualFileSystems virtualFileSystems_;
  std::string path_;
};

// The "*.jpg" files, then the "*.jpeg" files, of one walk.
void CollectJpegs(const std::string& folder, std::vector<std::string>& workList,
                  const WalkOptions& options) {
  // Held back until the walk ends, so a/1.jpeg, a/2.jpg and a/b/3.jpg are added as 2.jpg, 3.jpg,
  // 1.jpeg.
  std::vector<std::string> jpeg;
  WalkFiles(platform::WithSeparator(folder), JpegMasks(), options,
            [&workList, &jpeg](std::string_view path, std::size_t mask) {
              (mask == 0 ? workList : jpeg).emplace_back(path);
            });
  workList.insert(workList.end(), std::make_move_iterator(jpeg.begin()),
                  std::make_move_iterator(jpeg.end()));
}

}  // namespace

void WalkFiles(const std::string& folder, std::span<const std::string> masks,
               const WalkOptions& options, const FileVisitor& visit,
               const FolderHolder& holdFolder) {
  Walk(masks, options, visit, holdFolder).Folder(folder);
}

// CollectJpegs relies on this order: index 0 must stay "*.jpg". The array is static because the
// returned span only points to it.
std::span<const std::string> JpegMasks() {
  static const std::array<std::string, 2> masks{"*.jpg", "*.jpeg"};
  return masks;
}

void CollectFilesRecursive(const std::string& pattern, std::vector<std::string>& workList,
                           std::vector<std::string>* foldersNotRead) {
  const std::size_t split = pattern.rfind(platform::kSeparator);
  const std::string folder = split == std::string::npos ? "./" : pattern.substr(0, split + 1);
  // Without a separator, split is npos and split + 1 wraps to 0, so the whole pattern becomes the
  // mask.
  const std::array<std::string, 1> masks{pattern.substr(split + 1)};
  WalkFiles(folder, masks, {true, false, foldersNotRead},
            [&workList](std::string_view path, std::size_t) { workList.emplace_back(path); });
}

void CollectJpegTree(const std::string& folder, std::vector<std::string>& workList,
                     std::vector<std::string>* foldersNotRead, bool intoHiddenFolders) {
  CollectJpegs(folder, workList, {true, intoHiddenFolders, foldersNotRead});
}

void CollectJpegFolder(const std::string& folder, std::vector<std::string>& workList,
                       std::vector<std::string>* foldersNotRead) {
  CollectJpegs(folder, workList, {false, false, foldersNotRead});
}

}  // namespace app
