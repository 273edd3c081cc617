// What the files of this folder share to open, write and name files. Not part of the interface:
// only the platform layer includes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SharedWrites.h"

namespace platform {

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and tells whether the close reported an error (a late write error on some file
  // systems shows only here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  // Hands the descriptor over to the caller.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes all bytes at `offset`, honouring the test fault. False (errno set) when any write fails.
bool WriteAllAt(int fd, const char* data, std::size_t size, std::int64_t offset);

// Whether the file has a hole before its end. Where the file system cannot tell, it has none.
bool HasHoles(int fd);

// Leaves exactly the runs of `from`, one after the other, in `to`.
bool WriteRuns(int from, const std::vector<FileRange>& runs, int to, bool intoEmptyFile);

// Opens a listed file for reading without waiting on what is not a file: a pipe put in its place
// would hold the open until a writer came. -1 when it is no regular file or cannot be opened.
int OpenRegularFile(const std::string& path, struct stat& st);

// A new file in `folder` for content that is named later: unnamed where the file system allows
// it, so that a program killed meanwhile leaves nothing, else under a fresh temporary name,
// which is then stored in `temporary`. -1 when it cannot be created.
int CreateNewFile(const std::string& folder, mode_t mode, std::string& temporary);

// Writes the runs of `source` to a new file of CreateNewFile for `path`, with the source's times
// when asked. -1 when that fails; nothing is left then.
int WriteNewFile(int source, const struct stat& st, const std::vector<FileRange>& runs,
                 const std::string& path, mode_t mode, bool keepTimes, std::string& temporary);

// The identity of the file a stat describes, as a commit compares it.
FileIdentity IdentityOf(const struct stat& st);

// Renames without replacing an existing target. A file system without no-replace renames gets a
// hard link, which fails on an existing target too, and the old name removed.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Gives a new file of CreateNewFile the name `path` unless that name is taken.
bool NameNewFile(int fd, const std::string& temporary, const std::string& path);

// Puts a new file of CreateNewFile in the place of `path` if that still names the file `read`.
// A link never replaces a file, so an unnamed one gets a temporary name first, of the same short
// length whatever the file's name.
CommitOutcome PutInPlace(int fd, std::string temporary, const std::string& path,
                         const FileIdentity& read);

}  // namespace platform
