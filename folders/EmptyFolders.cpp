#include "folders/EmptyFolders.h"

#include <vector>

#include "platform/FileSystem.h"

namespace folders {

namespace {

bool RemoveIfEmpty(const std::string& folder, const EmptyFolderRemoval& how);

// Removes the empty subfolders of the folder, each subtree before its own folder, so that every
// folder is listed once. False when anything else stays in the folder; true also when it cannot
// be listed, since it may still be empty.
bool RemoveEmptySubfolders(const std::string& folder, const EmptyFolderRemoval& how) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return true;
  bool onlyRemovedOnes = true;
  for (const platform::FolderEntry& entry : entries) {
    const bool walked = entry.kind == platform::EntryKind::Folder && !entry.hidden;
    if (!walked || !RemoveIfEmpty(folder + entry.name + platform::kSeparator, how)) {
      onlyRemovedOnes = false;
    }
  }
  return onlyRemovedOnes;
}

// True when the folder is gone.
bool RemoveIfEmpty(const std::string& folder, const EmptyFolderRemoval& how) {
  if (!RemoveEmptySubfolders(folder, how)) return false;
  if (!how.dryRun && !platform::RemoveFolder(folder)) return false;
  how.removed(folder);
  return true;
}

}  // namespace

void RemoveEmptyFolders(const std::string& root, const EmptyFolderRemoval& how) {
  RemoveEmptySubfolders(platform::WithSeparator(root), how);
}

}  // namespace folders
