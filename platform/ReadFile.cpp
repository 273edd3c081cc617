/*
 * Reads a regular file through a descriptor that the object owns and closes. The identity and the
 * read-only state are found once, when the path is opened, and handed on to the objects made from
 * this one. Reads carry their own offset, so the descriptor's file position is neither used nor
 * moved.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/FileWrites.h"

namespace platform {
namespace {

// An immutable or append-only file refuses its replacement even to root, however its write bits
// stand; a rehearsal must meet that where the real run would.
bool LockedByItsFlags(int fd) {
  int flags = 0;
  // Where the file system cannot tell the flags, the file counts as not locked.
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
}

}  // namespace

ReadFile::ReadFile(const std::string& path) : path_(path) {
  struct stat st;
  fd_ = OpenRegularFile(path, st);
  if (fd_ < 0) throw FileError(OpenErrorText(path));
  identity_ = IdentityOf(st);
  readOnly_ = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || LockedByItsFlags(fd_);
}

ReadFile::ReadFile(std::string path, int fd, const FileIdentity& identity, bool readOnly)
    : path_(std::move(path)), fd_(fd), identity_(identity), readOnly_(readOnly) {}

std::unique_ptr<ReadFile> ReadFile::OpenAgain() const {
  // Going through the descriptor's entry in /proc reaches the same file even when its path has
  // since been renamed or given to another file.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  Descriptor fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return nullptr;
  return std::unique_ptr<ReadFile>(new ReadFile(path_, fd.Release(), identity_, readOnly_));
}

std::unique_ptr<ReadFile> ReadFile::Duplicate() const {
  // Unlike OpenAgain, this shares the open file description, and with it a lock taken by
  // LockExclusive.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ReadFile>(new ReadFile(path_, fd, identity_, readOnly_));
}

ReadFile::~ReadFile() { ::close(fd_); }

std::size_t ReadFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(kStreamReadError);
    }
    // Only the end of the file gives fewer bytes than asked for; errors throw, and an interrupted
    // read is tried again.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void ReadFile::ReadExactlyAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (ReadAt(offset, buffer, count) != count) throw FileError(kStreamReadError);
}

void ReadFile::LockExclusive() {
  // LOCK_NB makes this fail at once, without waiting, when another open file description holds a
  // lock. The lock lasts until the last duplicate of the descriptor is closed, unless it is
  // released earlier.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw FileError(OpenErrorText(path_));
}

}  // namespace platform
