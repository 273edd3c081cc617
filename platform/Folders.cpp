/*
 * Lists folders, answers questions about single paths and orders names. A listing runs over one
 * open directory stream, takes each entry's kind from the stream where it can, and may pass the
 * stream's descriptor to a ListedFolder for later lookups. Entry kinds, IsFile and IsFolder judge
 * the entry itself, so a link is neither file nor folder; IsReadOnly and CreateFolders look
 * through links.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/FileWrites.h"
#include "platform/ListedFile.h"

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

// The type stored in the entry saves a stat; only DT_UNKNOWN costs one. A link ends as Other both
// ways, since the stat does not follow it.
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

bool LStat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

}  // namespace

Listing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries,
                          ListedFolder* held) {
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
  if (errno == 0) {
    // Hold duplicates the descriptor, so it must run before the stream closes on return. Its
    // failure does not spoil the listing: files are then looked up by whole path.
    if (held != nullptr) held->Hold(dirFd, folder);
    return Listing::Listed;
  }
  // A failure midway drops the entries read so far, so a partial list is not handed out.
  entries.clear();
  return Listing::Unreadable;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return ListFolderEntries(folder, entries) == Listing::Listed;
}

// PATH_MAX counts the closing null byte: at 4096, the longest path that fits has 4095 bytes.
bool FitsPathLimit(const std::string& path) { return path.size() < PATH_MAX; }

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
  // Goes by the mode bits, not by this process's rights: 0444 is read-only, 0464 is not, as the
  // group may write.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CreateFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories also returns false when the folder already existed, so the answer comes
  // from looking at the path afterwards.
  return std::filesystem::is_directory(path, ec);
}

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

void EnsureFileExists(const std::string& path) {
  // O_EXCL keeps an existing file's content untouched; EEXIST then counts as success only for a
  // regular file.
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.Valid() || (errno == EEXIST && IsFile(path))) return;
  throw FileError(CreateErrorText(path));
}

int CompareTextIgnoringCase(const std::string& a, const std::string& b) {
  // Built once per thread, with the default locale of that thread's first call.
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
