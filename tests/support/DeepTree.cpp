/*
 * Builds, fills and removes a chain of folders by stepping from one open descriptor to the next,
 * so that each step names a single folder. The constructor makes the chain, OpenLevel walks down
 * it for the methods that write, and the destructor clears it. Going down, a step opens the next
 * folder before it closes the current one, so the descriptors in use do not grow with the depth.
 * The root alone is opened by its path.
 */
#include "support/DeepTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {
namespace {

// O_NOFOLLOW makes the opening of a symbolic link fail, so a removal cannot wander out of the
// tree.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens a subfolder, letting its owner in first: a test may have locked it.
int OpenSubfolder(int parent, const std::string& name) {
  ::fchmodat(parent, name.c_str(), 0700, 0);
  return ::openat(parent, name.c_str(), kFolderFlags);
}

// Unlinks the files of the folder and gives the name of one subfolder, empty when none is left.
std::string ClearFilesAndFindSubfolder(int folder) {
  // closedir also closes the descriptor it was given, hence the duplicate: the caller goes on
  // using `folder`. Both share one read position, so `folder` must be freshly opened for each
  // call.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(folder)), ::closedir);
  if (!dir) throw std::runtime_error("cannot list a folder of a deep tree");
  std::string subfolder;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // A link to a folder counts as a file here: the link is unlinked and its target left alone.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The last subfolder seen wins. Its siblings turn up on later visits, once this one is
      // removed.
      subfolder = name;
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
  return subfolder;
}

// Removes the folder `name` in `parent` with all it holds, going down and up one level at a time
// (through "..") so that no more than two descriptors are open at any depth.
void RemoveTreeAt(int parent, const std::string& name) {
  int folder = OpenSubfolder(parent, name);
  if (folder < 0) return;
  // The names from the top down to the current folder, since ".." does not tell what a folder is
  // called. For a/b it grows to {a, b}, then b and a are removed from above in turn.
  std::vector<std::string> names{name};
  while (!names.empty()) {
    const std::string subfolder = ClearFilesAndFindSubfolder(folder);
    if (!subfolder.empty()) {
      const int next = OpenSubfolder(folder, subfolder);
      if (next < 0) throw std::runtime_error("cannot enter a folder of a deep tree");
      ::close(folder);
      folder = next;
      names.push_back(subfolder);
      continue;
    }
    // Opening the parent anew also starts its next listing from the beginning.
    const int up = ::openat(folder, "..", kFolderFlags);
    ::close(folder);
    if (up < 0) throw std::runtime_error("cannot leave a folder of a deep tree");
    ::unlinkat(up, names.back().c_str(), AT_REMOVEDIR);
    names.pop_back();
    folder = up;
  }
  ::close(folder);
}

}  // namespace

DeepTree::DeepTree(const std::string& root, const std::string& name, int levels)
    : root_(root), name_(name), levels_(levels) {
  MakeFolders(root_);
  int folder = ::open(root_.c_str(), kFolderFlags);
  // A folder that already exists is accepted, as only the opening decides. With 0 levels just the
  // root is made.
  for (int level = 1; level <= levels_ && folder >= 0; ++level) {
    ::mkdirat(folder, name_.c_str(), 0755);
    const int next = ::openat(folder, name_.c_str(), kFolderFlags);
    ::close(folder);
    folder = next;
  }
  if (folder < 0) throw std::runtime_error("cannot build a deep tree in " + root_);
  ::close(folder);
}

DeepTree::~DeepTree() {
  const int root = ::open(root_.c_str(), kFolderFlags);
  if (root < 0) return;
  // An exception must not leave a destructor, as it would end the program.
  try {
    RemoveTreeAt(root, name_);
  } catch (const std::runtime_error&) {
    // The temporary folder's own cleanup gets what is left.
  }
  ::close(root);
}

std::string DeepTree::Folder(int level) const {
  std::string path = root_;
  // Nothing is put between the root and the first name, so root_ has to end with a separator
  // itself.
  for (int i = 0; i < level; ++i) path += name_ + '/';
  return path;
}

int DeepTree::DeepestOpenable() const {
  // PATH_MAX counts the closing zero byte, hence "less than". With a limit of 4096, a root of 10
  // characters and names of 99, level 40 has 4010 and fits, while level 41 has 4110.
  int level = 0;
  while (level < levels_ && Folder(level + 1).size() < PATH_MAX) ++level;
  return level;
}

int DeepTree::OpenLevel(int level) const {
  int folder = ::open(root_.c_str(), kFolderFlags);
  for (int i = 0; i < level && folder >= 0; ++i) {
    const int next = ::openat(folder, name_.c_str(), kFolderFlags);
    ::close(folder);
    folder = next;
  }
  if (folder < 0) throw std::runtime_error("cannot reach level " + std::to_string(level));
  return folder;
}

void DeepTree::WriteAt(int level, const std::string& fileName, const std::string& bytes) const {
  const int folder = OpenLevel(level);
  const int file =
      ::openat(folder, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ::close(folder);
  // A short write counts as a failure too.
  const bool written =
      file >= 0 && ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (file >= 0) ::close(file);
  if (!written) throw std::runtime_error("cannot write " + fileName + " in a deep tree");
}

void DeepTree::MakeFolderAt(int level, const std::string& relative) const {
  int folder = OpenLevel(level);
  std::size_t start = 0;
  while (folder >= 0 && start < relative.size()) {
    // For "a/b" the parts are "a" and then "b", whose end is the length of the text; the next
    // start lies beyond it and ends the loop.
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    ::mkdirat(folder, part.c_str(), 0755);
    const int next = ::openat(folder, part.c_str(), kFolderFlags);
    ::close(folder);
    folder = next;
    start = end + 1;
  }
  if (folder < 0) throw std::runtime_error("cannot make " + relative + " in a deep tree");
  ::close(folder);
}

}  // namespace testsupport
