// Removal of the empty folders of a tree.
#pragma once

#include <functional>
#include <string>

namespace folders {

struct EmptyFolderRemoval {
  // Only tell which folders would go: every empty folder counts as removed.
  bool dryRun = false;
  // Each folder removed (or, in a dry run, that would be), ending with the separator, subfolders
  // before the folder holding them.
  std::function<void(const std::string&)> removed = [](const std::string&) {};
  // Each folder that could not be read (no permission, a path too long for the system, a
  // failing disk), ending with the separator. It is not known to be empty, so neither it nor any
  // folder above it is removed.
  std::function<void(const std::string&)> notRead = [](const std::string&) {};
};

// Removes every empty folder below `root`, also those that become empty once their empty
// subfolders are gone. The start folder itself always stays. Folders whose names begin with '.'
// are neither entered nor removed, links are never followed, nor is a folder on one of the
// kernel's virtual file systems entered; a folder holding any entry besides removable folders
// (a file of any kind, a link, a hidden folder, such a mount point) stays, and so does one that
// cannot be read or has gone meanwhile. Folders that cannot be removed are passed over silently.
void RemoveEmptyFolders(const std::string& root, const EmptyFolderRemoval& how = {});

}  // namespace folders
