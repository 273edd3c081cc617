/*
 * Copies and moves files without replacing one that already has the target name. A move tries a
 * rename first and turns to copying and unlinking only when the paths lie on different file
 * systems.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/FileWrites.h"

namespace platform {

bool CopyFileNoOverwrite(const std::string& from, const std::string& to) {
  struct stat st;
  Descriptor source(OpenRegularFile(from, st));
  if (!source.Valid()) return false;
  std::string temporary;
  Descriptor target(
      WriteNewFile(source.Get(), st, {{0, st.st_size}}, to, st.st_mode & 0777, true, temporary));
  if (!target.Valid()) return false;
  // Synced before it is named, so that the target name does not stand for contents still missing
  // from the disk.
  const bool copied = ::fsync(target.Get()) == 0 && NameNewFile(target.Get(), temporary, to);
  if (!copied && !temporary.empty()) ::unlink(temporary.c_str());
  return copied;
}

bool AllowOwnerWrite(const std::string& path) {
  struct stat st;
  // lstat lets a symbolic link be refused, where chmod would change the file behind it.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  if (RenameNoReplace(from, to)) return true;
  if (errno != EXDEV || !CopyFileNoOverwrite(from, to)) return false;
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());  // the source stays, so the move did not happen
  return false;
}

}  // namespace platform
