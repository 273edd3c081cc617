// Gathering the files a run works through.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ListedFolder;
}

namespace app {

// What a walk is told about each file it takes: its full path, good only for the call, and the
// place of the mask it matched in the walk's list of masks. A name matching several masks is
// told once for each.
using FileVisitor = std::function<void(std::string_view path, std::size_t mask)>;

struct WalkOptions {
  bool intoSubfolders = true;
  bool intoHiddenFolders = false;
  std::vector<std::string>* foldersNotRead = nullptr;
};

// Asked before each folder is listed where to hold it open (nullptr: nowhere); the walk tells the
// folder's files right after its listing, before it asks for another folder.
using FolderHolder = std::function<platform::ListedFolder*()>;

// The one walk every collection goes through: tells `visit` of every file of `folder` (which
// ends with the separator) matching one of `masks`, then walks each subfolder in listing
// order where asked, each subtree complete before the next sibling. Hidden files are taken;
// hidden folders (unless asked) and everything that is neither a regular file nor a real
// folder (links included) are neither taken nor entered, nor is a folder on one of the
// kernel's virtual file systems below the start.
//
// A folder that is gone adds nothing. One that cannot be read (no permission, a path too long
// for the system, a failing disk) adds nothing either and goes to `foldersNotRead` where that is
// given; so does a folder holding a matching file whose path is too long to be opened, which is
// left out. Walks go by paths, as every job opens its files by path, so the branch below a
// folder whose path is too long is reported at that folder and not entered. Where `holdFolder`
// is given, the folders listed are held open where it says.
void WalkFiles(const std::string& folder, std::span<const std::string> masks,
               const WalkOptions& options, const FileVisitor& visit,
               const FolderHolder& holdFolder = nullptr);

// The masks of the JPEG walks, in the order their files are listed: "*.jpg", then "*.jpeg".
std::span<const std::string> JpegMasks();

// pattern: a folder path, the separator and a file mask, such as "/pictures/*.jpg".
// Appends the full path of every matching file of that folder and of every folder below it,
// in the order of WalkFiles.
void CollectFilesRecursive(const std::string& pattern, std::vector<std::string>& workList,
                           std::vector<std::string>* foldersNotRead = nullptr);

// All "*.jpg" files of the tree below `folder`, then all "*.jpeg" files; hidden folders are
// entered too when asked.
void CollectJpegTree(const std::string& folder, std::vector<std::string>& workList,
                     std::vector<std::string>* foldersNotRead = nullptr,
                     bool intoHiddenFolders = false);

// The "*.jpg" and then the "*.jpeg" files of the folder itself, none of its subfolders.
void CollectJpegFolder(const std::string& folder, std::vector<std::string>& workList,
                       std::vector<std::string>* foldersNotRead = nullptr);

}  // namespace app
