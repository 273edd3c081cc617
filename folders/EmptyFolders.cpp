#include "folders/EmptyFolders.h"

#include <vector>

#include "platform/FileSystem.h"

namespace folders {

namespace {

bool RemoveIfEmpty(const std::string& folder);

// Removes the empty subfolders of the folder, each subtree before its own folder, so that every
// folder is listed once. False when anything else stays in the folder; true also when it cannot
// be listed, since it may still be empty.
bool RemoveEmptySubfolders(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return true;
  bool onlyRemovedOnes = true;
  for (const platform::FolderEntry& entry : entries) {
    const bool walked = entry.kind == platform::EntryKind::Folder && !entry.hidden;
    if (!walked || !RemoveIfEmpty(folder + entry.name + platform::kSeparator)) {
      onlyRemovedOnes = false;
    }
  }
  return onlyRemovedOnes;
}

// True when the folder is gone.
bool RemoveIfEmpty(const std::string& folder) {
  return RemoveEmptySubfolders(folder) && platform::RemoveFolder(folder);
}

}  // namespace

void RemoveEmptyFolders(const std::string& root) {
  RemoveEmptySubfolders(platform::WithSeparator(root));
}

}  // namespace folders
