/*
 * Sizes, opens and reads files found by a listing, with as few system calls per file as it can. A
 * ListedFolder keeps a descriptor of the listed folder, and both ReadableFileSize and
 * ListedFile::Open go through LookUp to resolve a file by its bare name in it, or by its whole
 * path when no folder is held. The opened ListedFile then serves reads at given offsets, disk
 * position and cache checks. Two further helpers act on the whole process: one raises the limit of
 * open files for a scope, the other grows the descriptor table ahead of use.
 */
#include "platform/ListedFile.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace platform {
namespace {

// The folder and the name a listed file is looked up by: its whole path where its folder is not
// held.
std::pair<int, const char*> LookUp(const char* path, const ListedFolder* listedIn) {
  if (listedIn == nullptr || !listedIn->IsOpen()) return {AT_FDCWD, path};
  // The path must start with the folder's own path: with "/a/b/" held, NameAt is 5 and
  // "/a/b/c.txt" gives "c.txt". The name points into the caller's string and lives no longer than
  // it.
  return {static_cast<int>(listedIn->Handle()), path + listedIn->NameAt()};
}

}  // namespace

ListedFolder::ListedFolder(ListedFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      device_(other.device_),
      inode_(other.inode_),
      path_(std::move(other.path_)) {}

// Swapping hands the old descriptor to the other object, whose destructor closes it.
ListedFolder& ListedFolder::operator=(ListedFolder&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(device_, other.device_);
  std::swap(inode_, other.inode_);
  std::swap(path_, other.path_);
  return *this;
}

// The copy is independent of the caller's descriptor, which may be closed afterwards. Whatever was
// held before is closed first, so a failure leaves the object closed. Device and inode are kept to
// recognise the folder later in StillAtItsPath.
bool ListedFolder::Hold(std::intptr_t handle, const std::string& path) {
  Close();
  const int fd = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  struct stat st;
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  path_ = path;
  return true;
}

void ListedFolder::Close() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

bool ListedFolder::StillAtItsPath() const {
  struct stat st;
  return IsOpen() && ::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == device_ && st.st_ino == inode_;
}

ReadPermission ReadPermission::OfThisProcess() {
  // The first call only asks for the number of groups, the second fills them in; a failure of
  // either counts as no groups. The effective group is added because the system's list need not
  // contain it.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  groups.push_back(::getegid());
  return ReadPermission(::geteuid(), std::vector<std::uint32_t>(groups.begin(), groups.end()));
}

std::optional<ListedSize> ReadableFileSize(const char* path, const ReadPermission& permission,
                                           const ListedFolder* listedIn) {
  const auto [folder, name] = LookUp(path, listedIn);
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      !permission.Allows(st.st_uid, st.st_gid, st.st_mode)) {
    return std::nullopt;
  }
  return ListedSize{st.st_size, st.st_ino};
}

ListedFile::ListedFile(ListedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

ListedFile& ListedFile::operator=(ListedFile&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

ListedFile::Opening ListedFile::Open(const char* path, const ListedFolder* listedIn) {
  Close();
  const auto [folder, name] = LookUp(path, listedIn);
  // O_NONBLOCK keeps a pipe from holding the open until a writer comes, and O_NOFOLLOW makes a
  // link fail instead of leading elsewhere.
  const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    handle_ = fd;
    return Opening::Opened;
  }
  return errno == EACCES || errno == EPERM ? Opening::Denied : Opening::Failed;
}

void ListedFile::Close() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

std::int64_t ListedFile::ReadSomeAt(std::int64_t offset, void* to, std::size_t count) const {
  for (;;) {
    // pread leaves the file position alone, so reads need no particular order. Only an interrupted
    // call is repeated; a short read goes back to the caller as it is.
    const ssize_t got = ::pread(static_cast<int>(handle_), to, count, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::uint64_t ListedFile::FirstExtent(std::uint64_t otherwise) const {
  // The request ends in an array without a size of its own, so the buffer adds room for one
  // extent. Zeroing it sets the start to 0 and the flags to none. A file without mapped extents,
  // such as an empty one, yields the fallback.
  alignas(fiemap) unsigned char request[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
  auto* map = reinterpret_cast<fiemap*>(request);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 1;
  if (::ioctl(static_cast<int>(handle_), FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
    return otherwise;
  return map->fm_extents[0].fe_physical;
}

// A length of 0 means up to the end of the file, not nothing.
void ListedFile::Announce(std::int64_t offset, std::int64_t length) const {
  ::posix_fadvise(static_cast<int>(handle_), static_cast<off_t>(offset), static_cast<off_t>(length),
                  POSIX_FADV_WILLNEED);
}

bool ListedFile::InMemory(std::int64_t offset, void* to, std::size_t count) const {
  // Only a full read counts: asking for 4096 bytes of a 1000-byte file gives false even if all are
  // cached. After false, the buffer may still have been partly overwritten.
  iovec room{to, count};
  return ::preadv2(static_cast<int>(handle_), &room, 1, static_cast<off_t>(offset), RWF_NOWAIT) ==
         static_cast<ssize_t>(count);
}

RaisedOpenFileLimit::RaisedOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  // The old limit is noted before the raise; the destructor uses it only when the raise succeeded.
  previous_ = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  raised_ = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void ReserveOpenFiles(std::size_t count) {
  rlimit limit{};
  if (count == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const int probe = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (probe < 0) return;
  // The table grows to hold the lowest free number from `highest` on; it never shrinks.
  std::uint64_t highest =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(probe) + count, INT_MAX);
  // Descriptor numbers stay below the limit, so the highest usable one is the limit less one. With
  // the probe at 5 and a count of 1000 the target is 1005; under a limit of 512 it becomes 511.
  if (limit.rlim_cur != RLIM_INFINITY)
    highest = std::min<std::uint64_t>(highest, limit.rlim_cur - 1);
  if (highest > static_cast<std::uint64_t>(probe)) {
    // Duplicating to a high number makes the table grow at once; the copy can then be closed. If
    // it fails, nothing is reserved and later openings grow the table as usual.
    const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (high >= 0) ::close(high);
  }
  ::close(probe);
}

RaisedOpenFileLimit::~RaisedOpenFileLimit() {
  rlimit limit{};
  // The limit is read again so that the hard limit in force now is passed back unchanged with the
  // old soft one.
  if (!raised_ || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // What is open stays open.
  limit.rlim_cur = previous_;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace platform
