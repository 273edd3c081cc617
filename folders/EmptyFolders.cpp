#include "folders/EmptyFolders.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/VirtualFileSystems.h"

namespace folders {

namespace {

bool RemoveIfEmpty(const std::string& folder,
                   const platform::VirtualFileSystems& virtualFileSystems);

// Removes the empty subfolders of the folder, each subtree before its own folder, so that every
// folder is listed once. False when anything else stays in the folder; true also when it cannot
// be listed, since it may still be empty.
bool RemoveEmptySubfolders(const std::string& folder,
                           const platform::VirtualFileSystems& virtualFileSystems) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return true;
  bool onlyRemovedOnes = true;
  for (const platform::FolderEntry& entry : entries) {
    const std::string subfolder = folder + entry.name + platform::kSeparator;
    const bool walked = entry.kind == platform::EntryKind::Folder && !entry.hidden &&
                        !virtualFileSystems.Holds(subfolder);
    if (!walked || !RemoveIfEmpty(subfolder, virtualFileSystems)) onlyRemovedOnes = false;
  }
  return onlyRemovedOnes;
}

// True when the folder is gone.
bool RemoveIfEmpty(const std::string& folder,
                   const platform::VirtualFileSystems& virtualFileSystems) {
  return RemoveEmptySubfolders(folder, virtualFileSystems) && platform::RemoveFolder(folder);
}

}  // namespace

void RemoveEmptyFolders(const std::string& root) {
  RemoveEmptySubfolders(platform::WithSeparator(root), platform::VirtualFileSystems());
}

}  // namespace folders
