/*
 * Turns the system's table of mounts into entries, and those into the list of folders under which
 * real files lie. A line is split at its blanks first and the escapes in its mount point are
 * undone afterwards, so a path with a blank in it stays one field. Nothing is kept between calls:
 * each one reads the table anew, from the path a test has set or else from /proc/self/mounts.
 */
#include "platform/MountTable.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/FileSystem.h"

namespace platform {
namespace {

std::string& MountTableOverride() {
  static std::string path;
  return path;
}

// The mount table writes blanks, tabs, line breaks and backslashes in paths as octal escapes.
bool IsOctalEscape(const std::string& field, std::size_t at) {
  if (field[at] != '\\' || at + 3 >= field.size()) return false;
  for (std::size_t i = at + 1; i <= at + 3; ++i)
    if (field[i] < '0' || field[i] > '7') return false;
  return true;
}

std::string DecodeMountPoint(const std::string& field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (IsOctalEscape(field, i)) {
      path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      // Together with the loop's own step this passes all four characters, so "/a\040b" becomes
      // "/a b".
      i += 3;
    } else {
      path += field[i];
    }
  }
  return path;
}

bool IsRealFileSystem(const MountEntry& mount) {
  static const char* const kNetworkAndPooled[] = {"nfs", "nfs4", "cifs", "smb3", "zfs", "fuseblk"};
  // A source below /dev/ is enough, whatever the type; the listed types are accepted with other
  // sources too, such as "server:/share".
  if (mount.source.rfind("/dev/", 0) == 0) return true;
  return std::find(std::begin(kNetworkAndPooled), std::end(kNetworkAndPooled), mount.type) !=
         std::end(kNetworkAndPooled);
}

}  // namespace

std::vector<MountEntry> ReadMountTable() {
  const std::string& override = MountTableOverride();
  std::ifstream table(override.empty() ? "/proc/self/mounts" : override);
  std::vector<MountEntry> mounts;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    MountEntry mount;
    if (!(fields >> mount.source >> mount.mountPoint >> mount.type)) continue;
    mount.mountPoint = DecodeMountPoint(mount.mountPoint);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

void SetMountTableForTests(const std::string& path) { MountTableOverride() = path; }

std::vector<std::string> FileSystemRoots() {
  std::vector<std::string> roots;
  for (const MountEntry& mount : ReadMountTable()) {
    if (!IsRealFileSystem(mount)) continue;
    const std::string root = WithSeparator(mount.mountPoint);
    if (root != "/" && std::find(roots.begin(), roots.end(), root) == roots.end())
      roots.push_back(root);
  }
  std::sort(roots.begin(), roots.end());
  // "/" was left out above, so it comes first exactly once, even when the table could not be read.
  roots.insert(roots.begin(), "/");
  return roots;
}

}  // namespace platform
