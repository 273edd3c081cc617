// Gathering the files a run works through.
#pragma once

#include <string>
#include <vector>

namespace app {

// pattern: a folder path, the separator and a file mask, such as "/pictures/*.jpg".
// Appends the full path of every matching file of that folder and of every folder below it:
// a folder's own files (in listing order) before the files of its subfolders, each subtree
// complete before the next sibling. Hidden files are taken; hidden folders and everything that
// is neither a regular file nor a real folder (links included) are neither taken nor entered,
// nor is a folder on one of the kernel's virtual file systems below the start.
// A folder that cannot be listed adds nothing.
void CollectFilesRecursive(const std::string& pattern, std::vector<std::string>& workList);

// All "*.jpg" files of the tree below `folder`, then all "*.jpeg" files.
void CollectJpegTree(const std::string& folder, std::vector<std::string>& workList);

}  // namespace app
