/*
 * Finds the folder of the running program and chooses from it where the program's own files go.
 * The executable's folder is taken when it is known, does not look installed and can be written.
 * Otherwise a folder in the user's data home is created and the installed help file linked into
 * it; a link that cannot be made is not reported.
 */
#include "platform/ProgramFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {
namespace {

constexpr const char* kHelpFileName = "Morvalen.hlp";

// A folder without any write bit counts as read-only also for root, as a read-only file does.
bool CanWriteFolder(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  // Making a file in a folder takes the search permission as well as the write permission.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; the password database is asked next, and "/" is the last
  // resort.
  if (home != nullptr && *home != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// Only an absolute XDG_DATA_HOME counts; freedesktop.org has a relative one ignored.
std::string DataHome() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == kSeparator) return dataHome;
  return WithSeparator(HomeFolder()) + ".local/share";
}

std::string InstalledHelpFile(const std::string& executableFolder) {
  // From "/usr/bin/" this makes "/usr/bin/../share/morvalen/Morvalen.hlp".
  return WithSeparator(executableFolder) + "../share/morvalen/" + kHelpFileName;
}

bool IsInstalled(const std::string& executableFolder) {
  // A help file beside the executable decides first: such a copy is not installed, even if the
  // shared one exists too.
  return !IsFile(WithSeparator(executableFolder) + kHelpFileName) &&
         IsFile(InstalledHelpFile(executableFolder));
}

void LinkInstalledHelpFile(const std::string& executableFolder, const std::string& folder) {
  const std::string installed = InstalledHelpFile(executableFolder);
  const std::string link = folder + kHelpFileName;
  struct stat st;
  // lstat looks at the link itself, so even one whose target is gone counts as present and is left
  // as it is.
  if (::lstat(link.c_str(), &st) == 0 || !IsFile(installed)) return;
  char resolved[PATH_MAX];
  if (::realpath(installed.c_str(), resolved) != nullptr) ::symlink(resolved, link.c_str());
}

}  // namespace

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error and adds no terminating null, so a full buffer is
  // treated as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::string ProgramFolder(const std::string& executableFolder) {
  if (!executableFolder.empty() && !IsInstalled(executableFolder) &&
      CanWriteFolder(executableFolder))
    return WithSeparator(executableFolder);
  const std::string folder = WithSeparator(DataHome()) + "morvalen" + kSeparator;
  CreateFolders(folder);
  LinkInstalledHelpFile(executableFolder, folder);
  return folder;
}

}  // namespace platform
