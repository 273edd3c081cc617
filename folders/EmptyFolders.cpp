#include "folders/EmptyFolders.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/VirtualFileSystems.h"

namespace folders {

namespace {

struct Walk {
  const EmptyFolderRemoval& how;
  platform::VirtualFileSystems virtualFileSystems;
};

bool RemoveIfEmpty(const std::string& folder, const Walk& walk);

// Removes the empty subfolders of the folder, each subtree before its own folder, so that every
// folder is listed once. False when anything else stays in the folder, and when it cannot be
// listed: what it holds is not known.
bool RemoveEmptySubfolders(const std::string& folder, const Walk& walk) {
  std::vector<platform::FolderEntry> entries;
  const platform::Listing listing = platform::ListFolderEntries(folder, entries);
  if (listing == platform::Listing::Unreadable) walk.how.notRead(folder);
  if (listing != platform::Listing::Listed) return false;
  bool onlyRemovedOnes = true;
  for (const platform::FolderEntry& entry : entries) {
    const std::string subfolder = folder + entry.name + platform::kSeparator;
    const bool walked = entry.kind == platform::EntryKind::Folder && !entry.hidden &&
                        !walk.virtualFileSystems.Holds(subfolder);
    if (!walked || !RemoveIfEmpty(subfolder, walk)) onlyRemovedOnes = false;
  }
  return onlyRemovedOnes;
}

// True when the folder is gone (or, in a dry run, would be).
bool RemoveIfEmpty(const std::string& folder, const Walk& walk) {
  if (!RemoveEmptySubfolders(folder, walk)) return false;
  if (!walk.how.dryRun && !platform::RemoveFolder(folder)) return false;
  walk.how.removed(folder);
  return true;
}

}  // namespace

void RemoveEmptyFolders(const std::string& root, const EmptyFolderRemoval& how) {
  RemoveEmptySubfolders(platform::WithSeparator(root), Walk{how, platform::VirtualFileSystems()});
}

}  // namespace folders
