#include "platform/FileWrites.h"

#include "platform/AlignedBuffer.h"
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

namespace platform {
namespace {

std::atomic<bool> g_unnamedFiles{true};
std::atomic<bool> g_atomicExchange{true};

bool KernelCannotCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies `length` bytes from offset `in` of `from` to offset `out` of `to`: in the kernel where
// the file systems allow it, else through a small buffer. A source that ends early is an error.
bool CopyBytes(int from, std::int64_t in, int to, std::int64_t out, std::int64_t length) {
  constexpr std::int64_t kKernelStep = 64 * 1024 * 1024;
  constexpr std::size_t kBufferSize = 256 * 1024;
  bool inKernel = true;
  AlignedBuffer buffer;
  while (length > 0) {
    const std::size_t allowed =
        FaultAllows(static_cast<std::size_t>(std::min(length, kKernelStep)));
    if (allowed == 0) {
      errno = ENOSPC;
      return false;
    }
    ssize_t done;
    if (inKernel) {
      loff_t source = in, target = out;
      done = ::copy_file_range(from, &source, to, &target, allowed, 0);
      if (done < 0 && KernelCannotCopy(errno)) {
        inKernel = false;
        continue;
      }
      if (done > 0) CountWritten(static_cast<std::size_t>(done));
    } else {
      done = ::pread(from, buffer.Room(kBufferSize), std::min(allowed, kBufferSize),
                     static_cast<off_t>(in));
      if (done > 0 && !WriteAllAt(to, reinterpret_cast<const char*>(buffer.Data()),
                                  static_cast<std::size_t>(done), out))
        return false;
    }
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      errno = EIO;
      return false;
    }
    in += done;
    out += done;
    length -= done;
  }
  return true;
}

// Copies one run of `from` to offset `out` of `to`. Into a new, empty file the holes of a big
// source need not be copied: they stay holes, and `holeAtEnd` tells that the file's final
// length must still cover one.
bool CopyRun(int from, const FileRange& run, int to, std::int64_t out, bool intoEmptyFile,
             bool& holeAtEnd) {
  // Below this a run is copied whole: looking for holes would cost more than it saves.
  constexpr std::int64_t kHoleWorthy = 1024 * 1024;
  holeAtEnd = false;
  const std::int64_t end = run.offset + run.length;
  if (!intoEmptyFile || run.length < kHoleWorthy)
    return CopyBytes(from, run.offset, to, out, run.length);
  std::int64_t at = run.offset;
  while (at < end) {
    const off_t data = ::lseek(from, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno != ENXIO)
      return CopyBytes(from, at, to, out + (at - run.offset), end - at);
    if (data < 0 || data >= end) {
      holeAtEnd = true;
      return true;
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = static_cast<off_t>(end);
    if (!CopyBytes(from, data, to, out + (data - run.offset), hole - data)) return false;
    at = hole;
  }
  return true;
}

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// After an exchange the temporary name holds what the path held: the file that was read, which
// goes, or what another program put there meanwhile, which goes back.
CommitOutcome SettleExchange(const std::string& temporary, const std::string& path,
                             const FileIdentity& read) {
  if (NamesTheFileRead(temporary, read, false)) {
    ::unlink(temporary.c_str());
    return CommitOutcome::Placed;
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary.c_str());
    return CommitOutcome::LeftAlone;
  }
  // The other program's file must not stay under a name the next batch would tidy away.
  return ::rename(temporary.c_str(), path.c_str()) == 0 ? CommitOutcome::LeftAlone
                                                        : CommitOutcome::Failed;
}

bool CannotExchange(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

bool NamesTheFileRead(const std::string& path, const FileIdentity& read, bool byChangeTime) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const FileIdentity now = IdentityOf(st);
  return now.device == read.device && now.inode == read.inode && now.size == read.size &&
         now.modifiedNs == read.modifiedNs && (!byChangeTime || now.changedNs == read.changedNs);
}

// Writes all bytes at `offset`, honouring the test fault. False (errno set) when any write fails.
bool WriteAllAt(int fd, const char* data, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t allowed = FaultAllows(size - done);
    if (allowed == 0) {
      errno = ENOSPC;
      return false;
    }
    const ssize_t written =
        ::pwrite(fd, data + done, allowed, static_cast<off_t>(offset + static_cast<off_t>(done)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    CountWritten(static_cast<std::size_t>(written));
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Whether the file has a hole before its end. Where the file system cannot tell, it has none.
bool HasHoles(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  return hole >= 0 && hole < st.st_size;
}

// Leaves exactly the runs of `from`, one after the other, in `to`.
bool WriteRuns(int from, const std::vector<FileRange>& runs, int to, bool intoEmptyFile) {
  std::int64_t out = 0;
  bool holeAtEnd = false;
  for (const FileRange& run : runs) {
    if (!CopyRun(from, run, to, out, intoEmptyFile, holeAtEnd)) return false;
    out += run.length;
  }
  return (intoEmptyFile && !holeAtEnd) || ::ftruncate(to, static_cast<off_t>(out)) == 0;
}

// Opens a listed file for reading without waiting on what is not a file: a pipe put in its place
// would hold the open until a writer came. -1 when it is no regular file or cannot be opened.
int OpenRegularFile(const std::string& path, struct stat& st) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Of the flags F_SETFL changes only O_NONBLOCK was asked for, so none is kept.
  if (::fcntl(fd.Get(), F_SETFL, 0) != 0) return -1;
  return fd.Release();
}

// A new file in `folder` for content that is named later: unnamed where the file system allows
// it, so that a program killed meanwhile leaves nothing, else under a fresh temporary name,
// which is then stored in `temporary`. -1 when it cannot be created.
int CreateNewFile(const std::string& folder, mode_t mode, std::string& temporary) {
  temporary.clear();
  if (g_unnamedFiles.load()) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          mode & 0777);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = folder + TemporaryName();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    if (fd >= 0) {
      temporary = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writes the runs of `source` to a new file of CreateNewFile for `path`, with the source's times
// when asked. -1 when that fails; nothing is left then.
int WriteNewFile(int source, const struct stat& st, const std::vector<FileRange>& runs,
                 const std::string& path, mode_t mode, bool keepTimes, std::string& temporary) {
  Descriptor target(CreateNewFile(FolderOf(path), mode, temporary));
  if (!target.Valid()) return -1;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (WriteRuns(source, runs, target.Get(), true) &&
      (!keepTimes || ::futimens(target.Get(), times) == 0))
    return target.Release();
  if (!temporary.empty()) ::unlink(temporary.c_str());
  return -1;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

// Renames without replacing an existing target. A file system without no-replace renames gets a
// hard link, which fails on an existing target too, and the old name removed.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());
  errno = EIO;
  return false;
}

// Gives a new file of CreateNewFile the name `path` unless that name is taken.
bool NameNewFile(int fd, const std::string& temporary, const std::string& path) {
  if (!temporary.empty()) return RenameNoReplace(temporary, path);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Puts a new file of CreateNewFile in the place of `path` if that still names the file `read`.
// A link never replaces a file, so an unnamed one gets a temporary name first, of the same short
// length whatever the file's name.
CommitOutcome PutInPlace(int fd, std::string temporary, const std::string& path,
                         const FileIdentity& read) {
  for (int attempt = 0; temporary.empty() && attempt < 100; ++attempt) {
    const std::string candidate = FolderOf(path) + TemporaryName();
    if (NameNewFile(fd, "", candidate)) {
      temporary = candidate;
    } else if (errno != EEXIST) {
      return CommitOutcome::Failed;
    }
  }
  if (temporary.empty()) return CommitOutcome::Failed;
  CommitOutcome outcome = CommitOutcome::LeftAlone;
  if (g_atomicExchange.load() &&
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
    return SettleExchange(temporary, path, read);
  if (g_atomicExchange.load() && !CannotExchange(errno)) {
    if (errno != ENOENT) outcome = CommitOutcome::Failed;
  } else if (NamesTheFileRead(path, read, true)) {
    outcome = ::rename(temporary.c_str(), path.c_str()) == 0 ? CommitOutcome::Placed
                                                             : CommitOutcome::Failed;
  }
  // A name that is gone tells that the file was removed, unless the temporary is gone as well
  // (its folder moved away, say).
  if (outcome == CommitOutcome::LeftAlone && !IsFile(temporary)) outcome = CommitOutcome::Failed;
  if (outcome != CommitOutcome::Placed) ::unlink(temporary.c_str());
  return outcome;
}

void SetUnnamedFilesForTests(bool available) { g_unnamedFiles.store(available); }

void SetAtomicExchangeForTests(bool available) { g_atomicExchange.store(available); }

}  // namespace platform
