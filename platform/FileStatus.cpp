/*
 * Answers questions about files by path and writes to a file held under an exclusive lock.
 * LockedFile opens, checks and locks in its constructor or throws, so its other methods can count
 * on a valid descriptor, and closing it in the destructor gives up the lock. Writes and cuts
 * report success only after fdatasync.
 */
#include "platform/FileStatus.h"

#include "platform/FileWrites.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

std::int64_t Nanoseconds(const struct timespec& time) {
  // 1 s and 500,000,000 ns become 1,500,000,000; the seconds are widened first, so that the
  // product is computed in 64 bits.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct timespec Timespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  // lstat describes a symbolic link itself, so a link has the kind Other and the size of its
  // target path.
  return FileStatus{KindOfMode(st.st_mode), S_ISLNK(st.st_mode),
                    static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityOf(st);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string CanonicalPath(const std::string& path) {
  // realpath needs PATH_MAX bytes of room and fails for a path that does not exist, which gives an
  // empty string.
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

std::optional<FileTimes> TimesOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTimes{Nanoseconds(st.st_atim), Nanoseconds(st.st_mtim)};
}

bool SetTimes(const std::string& path, const FileTimes& times) {
  // utimensat expects the access time first, then the modification time.
  const struct timespec both[2] = {Timespec(times.accessedNs), Timespec(times.modifiedNs)};
  return ::utimensat(AT_FDCWD, path.c_str(), both, AT_SYMLINK_NOFOLLOW) == 0;
}

std::size_t OpenFilesAllowed() {
  rlimit limit{};
  // 0 means that no limit is known, either because the query failed or because there is none.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

LockedFile::LockedFile(const std::string& path) {
  // Non-blocking, so that a pipe in the file's place cannot hold the run; it is refused below.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  // Checks the opened descriptor, not the path, which could name another file by now. The mode
  // bits are tested because root can open even a file without write permission. A lock held
  // elsewhere fails at once instead of waiting.
  const bool usable = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
                      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                      ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  if (!usable) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (fd_ >= 0) ::close(fd_);
    throw FileError(CreateErrorText(path));
  }
}

LockedFile::~LockedFile() { ::close(fd_); }

bool LockedFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
  std::size_t done = 0;
  const char* bytes = static_cast<const char*>(data);
  while (done < size) {
    // pwrite may take fewer bytes than asked: after 4 of 10, the next round writes 6 at offset +
    // 4.
    const ssize_t written = ::pwrite(fd_, bytes + done, size - done,
                                     static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, or the loop might never end.
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return ::fdatasync(fd_) == 0;
}

bool LockedFile::CutTo(std::int64_t length) {
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 && ::fdatasync(fd_) == 0;
}

}  // namespace platform
