// What the engines ask of a file without reading it, and the one file they write in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace platform {

struct FileStatus {
  EntryKind kind;
  bool link;  // a symbolic link (on Windows any reparse point: a junction too), never followed
  std::int64_t size;
  // Together they tell one file from another: two names of one file (hard links) share them.
  std::uint64_t device;
  std::uint64_t inode;
};

// The entry the path names itself (a link is not followed); nothing when it cannot be examined.
std::optional<FileStatus> StatusOf(const std::string& path);

// The identity of the regular file the path names itself (a link is not followed); nothing for
// anything else or when it cannot be examined.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// Deletes the file the path names for good; false when there was none or it stays.
bool RemoveFile(const std::string& path);

// The path with every link on the way resolved, as the system names the file or folder itself;
// empty when it cannot be told.
std::string CanonicalPath(const std::string& path);

// The times of a file the system lets a copy keep.
struct FileTimes {
  std::int64_t accessedNs;
  std::int64_t modifiedNs;
};

std::optional<FileTimes> TimesOf(const std::string& path);
// Sets the times of the path itself, never of what a link leads to.
bool SetTimes(const std::string& path, const FileTimes& times);

// Whether the name (not followed when a link) names the file that was read, unwritten since.
// A rename sets the change time of the file it moves, so after one only the rest can tell.
bool NamesTheFileRead(const std::string& path, const FileIdentity& read, bool byChangeTime);

// How many files the process may hold open at once; 0 when there is no limit to tell.
std::size_t OpenFilesAllowed();

// A file written in place at offsets, created when missing, held under an exclusive lock for
// its whole life, so that two runs never write into one. Its old content stays until it is cut.
class LockedFile {
 public:
  // Throws FileError(CreateErrorText(path)) when the path is no writable regular file (a pipe in
  // its place is refused without waiting) or another process holds it.
  explicit LockedFile(const std::string& path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Writes all of `size` bytes at `offset` and flushes them to the disk.
  bool WriteAt(std::int64_t offset, const void* data, std::size_t size);
  // Cuts the file to `length` and flushes that to the disk.
  bool CutTo(std::int64_t length);

 private:
  int fd_;
};

}  // namespace platform
