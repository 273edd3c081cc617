#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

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

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::atomic<std::int64_t> g_writeFaultBudget{-1};
std::atomic<bool> g_unnamedFiles{true};
std::atomic<bool> g_atomicExchange{true};

constexpr char kTemporaryPrefix[] = ".~mrv";
constexpr std::size_t kTemporaryLetters = 6;

// How many of `count` bytes the test fault still lets through.
std::size_t FaultAllows(std::size_t count) {
  const std::int64_t budget = g_writeFaultBudget.load();
  if (budget < 0) return count;
  return static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(count)));
}

void CountWritten(std::size_t count) {
  const std::int64_t budget = g_writeFaultBudget.load();
  if (budget >= 0) g_writeFaultBudget.store(budget - static_cast<std::int64_t>(count));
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

bool KernelCannotCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies `length` bytes from offset `in` of `from` to offset `out` of `to`: in the kernel where
// the file systems allow it, else through a small buffer. A source that ends early is an error.
bool CopyBytes(int from, std::int64_t in, int to, std::int64_t out, std::int64_t length) {
  constexpr std::int64_t kKernelStep = 64 * 1024 * 1024;
  constexpr std::size_t kBufferSize = 256 * 1024;
  bool inKernel = true;
  std::unique_ptr<char[]> buffer;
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
      if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
      done = ::pread(from, buffer.get(), std::min(allowed, kBufferSize), static_cast<off_t>(in));
      if (done > 0 && !WriteAllAt(to, buffer.get(), static_cast<std::size_t>(done), out))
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

std::int64_t TotalLength(const std::vector<FileRange>& runs) {
  std::int64_t length = 0;
  for (const FileRange& run : runs) length += run.length;
  return length;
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

std::string TemporaryName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string name = kTemporaryPrefix;
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[pick(random)];
  return name;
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

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

// Whether the name (not followed when a link) names the file that was read, unwritten since.
// A rename sets the change time of the file it moves, so after one only the rest can tell.
bool NamesTheFileRead(const std::string& path, const FileIdentity& read, bool byChangeTime) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const FileIdentity now = IdentityOf(st);
  return now.device == read.device && now.inode == read.inode && now.size == read.size &&
         now.modifiedNs == read.modifiedNs && (!byChangeTime || now.changedNs == read.changedNs);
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

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

EntryKind KindOfEntry(int dirFd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::File;
    case DT_DIR:
      return EntryKind::Folder;
    case DT_UNKNOWN: {
      struct stat st;
      if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
      return KindOfMode(st.st_mode);
    }
    default:
      return EntryKind::Other;
  }
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesOneMask(std::string_view name, std::string_view mask) {
  // Iterative wildcard match with backtracking to the last '*'.
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool LStat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// Mount points in /proc/self/mounts escape blanks and a few other bytes as \ooo.
std::string DecodeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string octal = field.substr(i + 1, 3);
      if (std::all_of(octal.begin(), octal.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(octal, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsRealFileSystem(const std::string& source, const std::string& type) {
  static const char* const kNetworkAndPooled[] = {"nfs", "nfs4", "cifs", "smb3", "zfs", "fuseblk"};
  if (source.rfind("/dev/", 0) == 0) return true;
  return std::find(std::begin(kNetworkAndPooled), std::end(kNetworkAndPooled), type) !=
         std::end(kNetworkAndPooled);
}

}  // namespace

namespace {

std::mutex g_errorTextsMutex;
std::shared_ptr<const ErrorTextSource> g_errorTexts;

}  // namespace

void SetErrorTexts(ErrorTextSource source) {
  auto shared = source ? std::make_shared<const ErrorTextSource>(std::move(source)) : nullptr;
  const std::lock_guard<std::mutex> lock(g_errorTextsMutex);
  g_errorTexts = std::move(shared);
}

std::string ErrorText(std::int32_t id, std::string_view german) {
  std::shared_ptr<const ErrorTextSource> source;
  {
    const std::lock_guard<std::mutex> lock(g_errorTextsMutex);
    source = g_errorTexts;
  }
  std::string text = source ? (*source)(id) : std::string();
  return text.empty() ? std::string(german) : text;
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  const std::string_view* value = values.begin();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t mark = text.find("%s", at);
    if (mark == std::string_view::npos || value == values.end()) {
      filled += text.substr(at);
      break;
    }
    filled.append(text.substr(at, mark - at)).append(*value++);
    at = mark + 2;
  }
  return filled;
}

std::string OpenErrorText(const std::string& path) {
  return FillIn(ErrorText(kOpenErrorTextId,
                          "Datei %s kann nicht ge\xC3\xB6"
                          "ffnet werden"),
                {path});
}

std::string CreateErrorText(const std::string& path) {
  return FillIn(ErrorText(kCreateErrorTextId, "Datei %s kann nicht erstellt werden"), {path});
}

std::string ChangedMeanwhileErrorText(const std::string& path) {
  return FillIn(ErrorText(kChangedMeanwhileErrorTextId,
                          "Datei %s wurde inzwischen von einem anderen Programm ge\xC3\xA4"
                          "ndert und bleibt, wie sie ist"),
                {path});
}

std::string OutOfMemoryErrorText(const std::string& path) {
  return FillIn(ErrorText(kOutOfMemoryErrorTextId,
                          "Zu wenig Arbeitsspeicher f\xC3\xBC"
                          "r Datei %s"),
                {path});
}

StreamErrorText::operator const char*() const {
  // Every wording ever used is kept, so a text handed out outlives a later change of language.
  static std::mutex mutex;
  static std::set<std::string> texts;
  std::string text = ErrorText(id_, german_);
  const std::lock_guard<std::mutex> lock(mutex);
  return texts.insert(std::move(text)).first->c_str();
}

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  return path;
}

std::string FileNameOf(const std::string& path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FolderOf(const std::string& path) {
  const auto pos = path.rfind(kSeparator);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

Listing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return errno == ENOENT || errno == ENOTDIR ? Listing::Missing : Listing::Unreadable;
  const int dirFd = ::dirfd(dir.get());
  for (;;) {
    // readdir tells its end from its failure only by errno.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), KindOfEntry(dirFd, *entry), name.front() == '.'});
  }
  if (errno == 0) return Listing::Listed;
  entries.clear();
  return Listing::Unreadable;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return ListFolderEntries(folder, entries) == Listing::Listed;
}

bool FitsPathLimit(const std::string& path) { return path.size() < PATH_MAX; }

bool MatchesMask(std::string_view name, std::string_view masks) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = masks.find(';', start);
    const std::string_view mask =
        masks.substr(start, end == std::string_view::npos ? end : end - start);
    if (!mask.empty() && MatchesOneMask(name, mask)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

bool IsFile(const std::string& path) {
  struct stat st;
  return LStat(path, st) && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return LStat(path, st) && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CreateFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

void EnsureFileExists(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.Valid() || (errno == EEXIST && IsFile(path))) return;
  throw FileError(CreateErrorText(path));
}

bool CopyFileNoOverwrite(const std::string& from, const std::string& to) {
  struct stat st;
  Descriptor source(OpenRegularFile(from, st));
  if (!source.Valid()) return false;
  std::string temporary;
  Descriptor target(
      WriteNewFile(source.Get(), st, {{0, st.st_size}}, to, st.st_mode & 0777, true, temporary));
  if (!target.Valid()) return false;
  const bool copied = ::fsync(target.Get()) == 0 && NameNewFile(target.Get(), temporary, to);
  if (!copied && !temporary.empty()) ::unlink(temporary.c_str());
  return copied;
}

bool AllowOwnerWrite(const std::string& path) {
  struct stat st;
  return LStat(path, st) && S_ISREG(st.st_mode) &&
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

ReadFile::ReadFile(const std::string& path) : path_(path) {
  struct stat st;
  fd_ = OpenRegularFile(path, st);
  if (fd_ < 0) throw FileError(OpenErrorText(path));
  identity_ = IdentityOf(st);
  readOnly_ = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

ReadFile::ReadFile(std::string path, int fd, const FileIdentity& identity, bool readOnly)
    : path_(std::move(path)), fd_(fd), identity_(identity), readOnly_(readOnly) {}

std::unique_ptr<ReadFile> ReadFile::OpenAgain() const {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  Descriptor fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return nullptr;
  return std::unique_ptr<ReadFile>(new ReadFile(path_, fd.Release(), identity_, readOnly_));
}

std::unique_ptr<ReadFile> ReadFile::Duplicate() const {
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
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void ReadFile::ReadExactlyAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (ReadAt(offset, buffer, count) != count) throw FileError(kStreamReadError);
}

void ReadFile::LockExclusive() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw FileError(OpenErrorText(path_));
}

namespace {

using ContentWriter = std::function<bool(int fd)>;

ContentWriter FromMemory(const void* data, std::size_t size) {
  return [=](int fd) { return WriteAllAt(fd, static_cast<const char*>(data), size, 0); };
}

ContentWriter FromRuns(int source, const std::vector<FileRange>& runs) {
  return [=, &runs](int fd) { return WriteRuns(source, runs, fd, true); };
}

// Writes the new content of the file at `path` to a new file beside it, with the old file's owner
// and permissions, and returns its descriptor; `temporary` gets its name where it has one. Checks
// first that the old file may be written.
int WriteBeside(const std::string& path, int originalFd, const ContentWriter& write, bool flush,
                std::string& temporary) {
  struct stat st;
  if (::fstat(originalFd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    throw FileError(OpenErrorText(path));
  Descriptor fresh(CreateNewFile(FolderOf(path), 0600, temporary));
  if (!fresh.Valid()) throw FileError(OpenErrorText(path));
  if (::fchown(fresh.Get(), st.st_uid, st.st_gid) != 0) {
    // Not ours to give away: the new file keeps our ownership, as any editor's save would.
  }
  const bool written = ::fchmod(fresh.Get(), st.st_mode & 07777) == 0 && write(fresh.Get()) &&
                       (!flush || ::fsync(fresh.Get()) == 0);
  if (!written) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    throw FileError(kStreamWriteError);
  }
  return fresh.Release();
}

void FlushFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  Descriptor folderFd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Valid()) ::fsync(folderFd.Get());
}

// One flush of every file system that holds one of the open files.
bool FlushFileSystemsOf(const std::vector<int>& files) {
  std::vector<dev_t> flushed;
  for (const int fd : files) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
    if (::syncfs(fd) != 0) return false;
    flushed.push_back(st.st_dev);
  }
  return true;
}

// Flushes each open file on its own. For folders this puts their renames on the disk without
// what other files wait to write, which a flush of the file system would write too.
bool FlushEach(const std::vector<int>& files) {
  return std::all_of(files.begin(), files.end(), [](int fd) { return ::fsync(fd) == 0; });
}

// Opens the folders of the paths, each once, so that a flush of their file systems puts their
// renames on the disk. False when one cannot be opened.
bool OpenFoldersOf(const std::vector<std::string>& paths,
                   std::vector<std::unique_ptr<Descriptor>>& open, std::vector<int>& fds) {
  std::vector<std::string> folders;
  for (const auto& path : paths) {
    const std::string folder = FolderOf(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const auto& folder : folders) {
    open.push_back(std::make_unique<Descriptor>(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!open.back()->Valid()) return false;
    fds.push_back(open.back()->Get());
  }
  return true;
}

void ReplaceWith(const std::string& path, int originalFd, const FileIdentity& read,
                 const ContentWriter& write) {
  std::string temporary;
  Descriptor fresh(WriteBeside(path, originalFd, write, true, temporary));
  switch (PutInPlace(fresh.Get(), temporary, path, read)) {
    case CommitOutcome::Placed:
      break;
    case CommitOutcome::LeftAlone:
      throw FileError(ChangedMeanwhileErrorText(path));
    case CommitOutcome::Failed:
      throw FileError(kStreamWriteError);
  }
  FlushFolderOf(path);
}

}  // namespace

void ReplaceFileContent(const ReadFile& original, const void* data, std::size_t size) {
  ReplaceWith(original.Path(), original.fd_, original.identity_, FromMemory(data, size));
}

void ReplaceFileContent(const ReadFile& original, const std::vector<FileRange>& kept) {
  ReplaceWith(original.Path(), original.fd_, original.identity_, FromRuns(original.fd_, kept));
}

void ReplaceFileContent(const std::string& path, const void* data, std::size_t size) {
  ReadFile original(path);
  original.LockExclusive();
  ReplaceFileContent(original, data, size);
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  EnsureFileExists(path);
  ReplaceFileContent(path, data, size);
}

// Closes descriptors on a thread of its own. Closing the last descriptor of a file that a rename
// has replaced frees the old content's blocks, which costs about as much as writing a small file;
// the batch goes on with its next files meanwhile. A bounded number wait, so that a slow disk
// cannot use up the program's descriptors.
class DescriptorCloser {
 public:
  DescriptorCloser() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: Close closes at once.
    }
  }
  // Closes what is still waiting, then ends the thread.
  ~DescriptorCloser() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;

  void Close(int fd) {
    if (!thread_.joinable()) {
      ::close(fd);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
    waiting_.push_back(fd);
    lock.unlock();
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kMostWaiting = 256;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      const int fd = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      changed_.notify_all();
      ::close(fd);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

ReplacementBatch::ReplacementBatch() = default;

ReplacementBatch::~ReplacementBatch() {
  try {
    AwaitBackgroundCommit();
  } catch (const std::exception&) {
    // Nothing is left to report it to; the files are whole either way.
  }
  Discard(staged_, outcomes_);
  if (unflushedRenames_.empty()) return;
  try {
    Commit();
  } catch (const std::exception&) {
    // As above.
  }
}

namespace {

// The disk starts on a big content at once, while the next files are prepared, so that the
// commit's flush finds little left to wait for. Only a head start: the flush still decides.
void StartWritingOut(int content, std::int64_t size) {
  // Below this the commit's one flush writes the contents together more cheaply than a disk
  // request for each.
  constexpr std::int64_t kWrittenOutAtOnce = 1024 * 1024;
  if (size >= kWrittenOutAtOnce) ::sync_file_range(content, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

void ReplacementBatch::Add(const ReadFile& original, const std::function<bool(int)>& write,
                           std::int64_t size) {
  staged_.reserve(staged_.size() + 1);
  Descriptor lock(::dup(original.fd_));
  if (!lock.Valid()) throw FileError(OpenErrorText(original.Path()));
  std::string temporary;
  const int content = WriteBeside(original.Path(), original.fd_, write, false, temporary);
  StartWritingOut(content, size);
  staged_.push_back(
      {original.Path(), content, temporary, lock.Release(), size, original.identity_});
}

bool ReplacementBatch::StageNewFile(const ReadFile& source, const std::vector<FileRange>& kept,
                                    const std::string& path, bool keepTimes) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT || ::fstat(source.fd_, &st) != 0)
    return false;
  staged_.reserve(staged_.size() + 1);
  std::string temporary;
  const int content =
      WriteNewFile(source.fd_, st, kept, path, (st.st_mode & 0777) | S_IWUSR, keepTimes, temporary);
  if (content < 0) return false;
  const std::int64_t size = TotalLength(kept);
  StartWritingOut(content, size);
  staged_.push_back({path, content, temporary, -1, size, {}});
  return true;
}

void ReplacementBatch::Stage(const ReadFile& original, const void* data, std::size_t size) {
  Add(original, FromMemory(data, size), static_cast<std::int64_t>(size));
}

void ReplacementBatch::Stage(const ReadFile& original, const std::vector<FileRange>& kept) {
  Add(original, FromRuns(original.fd_, kept), TotalLength(kept));
}

void ReplacementBatch::TidyFolderOnce(const std::string& folder) {
  if (!tidied_.insert(folder).second) return;
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return;
  for (const auto& entry : entries) {
    const std::string path = folder + entry.name;
    if (entry.kind != EntryKind::File || !IsTemporaryName(entry.name) ||
        inBackground_.count(path) != 0 ||
        std::any_of(staged_.begin(), staged_.end(),
                    [&](const Staged& s) { return s.temporary == path; }))
      continue;
    ::unlink(path.c_str());
  }
}

bool ReplacementBatch::Holds(const std::string& path) const {
  return inBackground_.count(path) != 0 ||
         std::any_of(staged_.begin(), staged_.end(),
                     [&](const Staged& s) { return s.path == path; });
}

std::int64_t ReplacementBatch::StagedBytes() const {
  std::int64_t bytes = 0;
  for (const auto& staged : staged_) bytes += staged.size;
  return bytes;
}

void ReplacementBatch::Commit(RenameFlush renameFlush) {
  AwaitBackgroundCommit();
  std::vector<Staged> files = std::move(staged_);
  staged_.clear();
  CommitFiles(files, renameFlush, outcomes_);
}

void ReplacementBatch::CommitInBackground() {
  AwaitBackgroundCommit();
  auto files = std::make_shared<std::vector<Staged>>(std::move(staged_));
  staged_.clear();
  for (const auto& staged : *files) {
    inBackground_.insert(staged.path);
    if (!staged.temporary.empty()) inBackground_.insert(staged.temporary);
  }
  try {
    backgroundOutcomes_ = std::make_shared<std::vector<CommittedFile>>();
    backgroundCommit_ =
        std::async(std::launch::async, [this, files, outcomes = backgroundOutcomes_] {
          CommitFiles(*files, RenameFlush::WithTheNextCommit, *outcomes);
        });
  } catch (const std::system_error&) {
    // No thread to be had: the commit is made here.
    inBackground_.clear();
    backgroundOutcomes_.reset();
    CommitFiles(*files, RenameFlush::WithTheNextCommit, outcomes_);
  }
}

void ReplacementBatch::AwaitBackgroundCommit() {
  if (!backgroundCommit_.valid()) return;
  inBackground_.clear();
  try {
    backgroundCommit_.get();
  } catch (const FileError&) {
    TakeBackgroundOutcomes();
    Discard(staged_, outcomes_);
    throw;
  }
  TakeBackgroundOutcomes();
}

void ReplacementBatch::TakeBackgroundOutcomes() {
  outcomes_.insert(outcomes_.end(), std::make_move_iterator(backgroundOutcomes_->begin()),
                   std::make_move_iterator(backgroundOutcomes_->end()));
  backgroundOutcomes_.reset();
}

std::vector<CommittedFile> ReplacementBatch::TakeOutcomes() {
  std::vector<CommittedFile> outcomes = std::move(outcomes_);
  outcomes_.clear();
  return outcomes;
}

void ReplacementBatch::CommitFiles(std::vector<Staged>& files, RenameFlush renameFlush,
                                   std::vector<CommittedFile>& outcomes) {
  // One flush puts the new contents on the disk, and with them the renames of the commit before;
  // with no contents, the folders alone are flushed.
  std::vector<std::unique_ptr<Descriptor>> folders;
  std::vector<int> flushed;
  for (const auto& staged : files) flushed.push_back(staged.content);
  if (!OpenFoldersOf(unflushedRenames_, folders, flushed) ||
      !(files.empty() ? FlushEach(flushed) : FlushFileSystemsOf(flushed))) {
    Discard(files, outcomes);
    throw FileError(kStreamWriteError);
  }
  unflushedRenames_.clear();
  std::vector<std::string> replaced;
  if (!closer_) closer_ = std::make_unique<DescriptorCloser>();
  bool all = true;
  for (const auto& staged : files) {
    const CommitOutcome outcome = Place(staged);
    if (outcome == CommitOutcome::Placed) replaced.push_back(staged.path);
    all = all && outcome != CommitOutcome::Failed;
    outcomes.push_back({staged.path, outcome});
    ::close(staged.content);
    if (staged.lock >= 0) closer_->Close(staged.lock);
  }
  files.clear();
  if (renameFlush == RenameFlush::WithTheNextCommit) {
    unflushedRenames_ = std::move(replaced);
  } else {
    folders.clear();
    flushed.clear();
    if (!OpenFoldersOf(replaced, folders, flushed) || !FlushEach(flushed)) all = false;
  }
  if (!all) throw FileError(kStreamWriteError);
}

CommitOutcome ReplacementBatch::Place(const Staged& staged) {
  if (staged.lock >= 0)
    return PutInPlace(staged.content, staged.temporary, staged.path, staged.read);
  if (NameNewFile(staged.content, staged.temporary, staged.path)) return CommitOutcome::Placed;
  const int error = errno;
  if (!staged.temporary.empty()) ::unlink(staged.temporary.c_str());
  return error == EEXIST ? CommitOutcome::LeftAlone : CommitOutcome::Failed;
}

void ReplacementBatch::Discard(std::vector<Staged>& files, std::vector<CommittedFile>& outcomes) {
  for (const auto& staged : files) {
    if (!staged.temporary.empty()) ::unlink(staged.temporary.c_str());
    ::close(staged.content);
    if (staged.lock >= 0) ::close(staged.lock);
    outcomes.push_back({staged.path, CommitOutcome::Failed});
  }
  files.clear();
}

InPlaceFile::InPlaceFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
  if (fd_ < 0) throw FileError(CreateErrorText(path));
}

InPlaceFile::~InPlaceFile() { ::close(fd_); }

void InPlaceFile::Hold(const ReadFile& source, const std::vector<FileRange>& runs) {
  // A big content of a sparse source is worth the emptying, as its holes then stay holes. Any
  // other is overwritten: emptying would free the old blocks only to take new ones, and the
  // close would start writing them all out.
  constexpr std::int64_t kOverwrittenUpTo = 1024 * 1024;
  const bool empty =
      TotalLength(runs) > kOverwrittenUpTo && HasHoles(source.fd_) && ::ftruncate(fd_, 0) == 0;
  if (!WriteRuns(source.fd_, runs, fd_, empty)) throw FileError(kStreamWriteError);
}

bool IsTemporaryName(std::string_view name) {
  const std::string_view prefix(kTemporaryPrefix);
  if (name.size() != prefix.size() + kTemporaryLetters || name.substr(0, prefix.size()) != prefix)
    return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

void SetUnnamedFilesForTests(bool available) { g_unnamedFiles.store(available); }

void SetAtomicExchangeForTests(bool available) { g_atomicExchange.store(available); }

void SetWriteFaultAfterForTests(std::int64_t bytes) { g_writeFaultBudget.store(bytes); }

std::vector<std::string> FileSystemRoots() {
  std::vector<std::string> roots;
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, point, type;
    if (!(fields >> source >> point >> type) || !IsRealFileSystem(source, type)) continue;
    const std::string root = WithSeparator(DecodeMountField(point));
    if (root != "/" && std::find(roots.begin(), roots.end(), root) == roots.end())
      roots.push_back(root);
  }
  std::sort(roots.begin(), roots.end());
  roots.insert(roots.begin(), "/");
  return roots;
}

int CompareTextIgnoringCase(const std::string& a, const std::string& b) {
  thread_local QCollator collator = [] {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  const int order = collator.compare(QString::fromUtf8(a), QString::fromUtf8(b));
  // Names equal but for case still need a fixed order, so a sorted list is deterministic.
  return order != 0 ? order : a.compare(b);
}

}  // namespace platform
