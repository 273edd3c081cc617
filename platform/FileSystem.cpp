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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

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

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::atomic<std::int64_t> g_writeFaultBudget{-1};

// Writes all bytes, honouring the test fault. False (errno set) when any write fails.
bool WriteAll(int fd, const char* data, std::size_t size) {
  std::int64_t budget = g_writeFaultBudget.load();
  std::size_t allowed = size;
  if (budget >= 0) {
    allowed =
        static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(size)));
    g_writeFaultBudget.store(budget - static_cast<std::int64_t>(allowed));
  }
  std::size_t done = 0;
  while (done < allowed) {
    const ssize_t written = ::write(fd, data + done, allowed - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  if (allowed < size) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

bool CopyContent(int from, int to) {
  constexpr std::size_t kBlock = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  for (;;) {
    const ssize_t got = ::read(from, buffer.get(), kBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, buffer.get(), static_cast<std::size_t>(got))) return false;
  }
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

std::string OpenErrorText(const std::string& path) {
  return "Datei " + path +
         " kann nicht ge\xC3\xB6"
         "ffnet werden";
}

std::string CreateErrorText(const std::string& path) {
  return "Datei " + path + " kann nicht erstellt werden";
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

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return false;
  const int dirFd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), KindOfEntry(dirFd, *entry), name.front() == '.'});
  }
  return true;
}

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
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!source.Valid() || ::fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (!target.Valid()) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  const bool copied = CopyContent(source.Get(), target.Get()) &&
                      ::futimens(target.Get(), times) == 0 && target.Close();
  if (!copied) ::unlink(to.c_str());
  return copied;
}

bool AllowOwnerWrite(const std::string& path) {
  struct stat st;
  return LStat(path, st) && S_ISREG(st.st_mode) &&
         ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL) {
    // A file system without no-replace renames: a hard link fails on an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) == 0) return true;
    ::unlink(to.c_str());
    return false;
  }
  if (errno != EXDEV || !CopyFileNoOverwrite(from, to)) return false;
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());  // the source stays, so the move did not happen
  return false;
}

ReadFile::ReadFile(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd_ >= 0) ::close(fd_);
    throw FileError(OpenErrorText(path));
  }
  size_ = st.st_size;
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

// Writes the new content of `original` to a new file beside it, with the old file's owner and
// permissions, and returns its path. Checks first that the old file may be written.
std::string WriteBeside(const std::string& path, int originalFd, const void* data, std::size_t size,
                        bool flush) {
  struct stat st;
  if (::fstat(originalFd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    throw FileError(OpenErrorText(path));
  std::string temporary = FolderOf(path) + ".~" + FileNameOf(path) + ".XXXXXX";
  Descriptor fresh(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fresh.Valid()) throw FileError(OpenErrorText(path));
  if (::fchown(fresh.Get(), st.st_uid, st.st_gid) != 0) {
    // Not ours to give away: the new file keeps our ownership, as any editor's save would.
  }
  const bool written = ::fchmod(fresh.Get(), st.st_mode & 07777) == 0 &&
                       WriteAll(fresh.Get(), static_cast<const char*>(data), size) &&
                       (!flush || ::fsync(fresh.Get()) == 0) && fresh.Close();
  if (!written) {
    ::unlink(temporary.c_str());
    throw FileError(kStreamWriteError);
  }
  return temporary;
}

void FlushFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  Descriptor folderFd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Valid()) ::fsync(folderFd.Get());
}

// One flush of every file system that holds one of the paths.
bool FlushFileSystemsOf(const std::vector<std::string>& paths) {
  std::vector<dev_t> flushed;
  for (const auto& path : paths) {
    struct stat st;
    if (!LStat(path, st)) return false;
    if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || ::syncfs(fd.Get()) != 0) return false;
    flushed.push_back(st.st_dev);
  }
  return true;
}

}  // namespace

void ReplaceFileContent(const ReadFile& original, const void* data, std::size_t size) {
  const std::string temporary = WriteBeside(original.Path(), original.fd_, data, size, true);
  if (::rename(temporary.c_str(), original.Path().c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw FileError(kStreamWriteError);
  }
  FlushFolderOf(original.Path());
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

ReplacementBatch::~ReplacementBatch() { Discard(); }

void ReplacementBatch::Stage(const ReadFile& original, const void* data, std::size_t size) {
  const int lock = ::dup(original.fd_);
  if (lock < 0) throw FileError(OpenErrorText(original.Path()));
  try {
    staged_.push_back(
        {original.Path(), WriteBeside(original.Path(), original.fd_, data, size, false), lock});
  } catch (...) {
    ::close(lock);
    throw;
  }
}

bool ReplacementBatch::Holds(const std::string& path) const {
  return std::any_of(staged_.begin(), staged_.end(),
                     [&](const Staged& s) { return s.path == path; });
}

void ReplacementBatch::Commit() {
  std::vector<std::string> temporaries;
  for (const auto& staged : staged_) temporaries.push_back(staged.temporary);
  if (!FlushFileSystemsOf(temporaries)) {
    Discard();
    throw FileError(kStreamWriteError);
  }
  std::vector<std::string> replaced;
  for (const auto& staged : staged_) {
    if (::rename(staged.temporary.c_str(), staged.path.c_str()) == 0) {
      replaced.push_back(staged.path);
    } else {
      ::unlink(staged.temporary.c_str());
    }
    ::close(staged.lock);
  }
  const bool all = replaced.size() == staged_.size();
  staged_.clear();
  if (!FlushFileSystemsOf(replaced) || !all) throw FileError(kStreamWriteError);
}

void ReplacementBatch::Discard() {
  for (const auto& staged : staged_) {
    ::unlink(staged.temporary.c_str());
    ::close(staged.lock);
  }
  staged_.clear();
}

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
