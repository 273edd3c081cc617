/*
 * Answers questions about files by their paths, changes their times, removes them, and holds one
 * file open against other writers. The path functions open a handle for the one call where they
 * need it, asking only for access to attributes. LockedFile instead keeps its handle, stored as an
 * integer in fd_, from construction to destruction, and flushes after each change.
 */
#include "platform/FileStatus.h"

#include <windows.h>

#include "platform/win32/Win32Files.h"

namespace platform {
namespace {

std::int64_t Nanoseconds(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) *
         100;
}

FILETIME FileTimeOf(std::int64_t ns) {
  const auto ticks = static_cast<std::uint64_t>(ns / 100);
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

HANDLE OpenForAttributes(const std::string& path, DWORD access) {
  // Sharing everything matters: a narrower mode would make the opening fail on a file that another
  // handle already has open for writing or deletion.
  return OpenNoFollow(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      OPEN_EXISTING);
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
  // The attributes of the path itself tell a link even where opening it follows the link.
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  FileStatus status{KindOfAttributes(attributes), (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                    0, 0, 0};
  // Folders and other kinds are never opened, so their size, device and inode stay 0.
  if (status.kind != EntryKind::File) return status;
  Handle file(OpenForAttributes(path, FILE_READ_ATTRIBUTES));
  if (!file.Valid()) return std::nullopt;
  const FileIdentity identity = IdentityOf(file.Get());
  status.size = identity.size;
  status.device = identity.device;
  status.inode = identity.inode;
  return status;
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  // Unlike StatusOf, which reports a link as such, this gives no identity for any reparse point.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      KindOfAttributes(attributes) != EntryKind::File)
    return std::nullopt;
  Handle file(OpenForAttributes(path, FILE_READ_ATTRIBUTES));
  if (!file.Valid()) return std::nullopt;
  return IdentityOf(file.Get());
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(LongPath(path).c_str()) != 0; }

std::string CanonicalPath(const std::string& path) {
  // Opened without OpenNoFollow, so that links are followed to the final target. The backup flag
  // is what lets CreateFileW open a folder.
  Handle file(::CreateFileW(LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) return {};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (length == 0) return {};
    // On success the length excludes the closing null; when the buffer is too small it is the size
    // needed, null included. A path of 300 units first returns 301 against a buffer of 260, then
    // 300 against 301, and is trimmed to 300.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  // The system answers with the long-path prefix, which no path of the program's carries.
  if (buffer.rfind(LR"(\\?\UNC\)", 0) == 0) return "\\\\" + Utf8(buffer.substr(8));
  // Must follow the UNC test, whose prefix also starts with this one: \\?\UNC\server\share would
  // otherwise come out as UNC\server\share.
  if (buffer.rfind(LR"(\\?\)", 0) == 0) return Utf8(buffer.substr(4));
  return Utf8(buffer);
}

std::optional<FileTimes> TimesOf(const std::string& path) {
  Handle file(OpenForAttributes(path, FILE_READ_ATTRIBUTES));
  FILETIME created, accessed, written;
  if (!file.Valid() || !::GetFileTime(file.Get(), &created, &accessed, &written))
    return std::nullopt;
  return FileTimes{Nanoseconds(accessed), Nanoseconds(written)};
}

bool SetTimes(const std::string& path, const FileTimes& times) {
  Handle file(OpenForAttributes(path, FILE_WRITE_ATTRIBUTES));
  const FILETIME accessed = FileTimeOf(times.accessedNs);
  const FILETIME written = FileTimeOf(times.modifiedNs);
  // The null pointer leaves the creation time as it is.
  return file.Valid() && ::SetFileTime(file.Get(), nullptr, &accessed, &written);
}

// Handles are limited only by memory.
std::size_t OpenFilesAllowed() { return 0; }

LockedFile::LockedFile(const std::string& path) {
  // No sharing of writes: a second run cannot open the log while this one holds it.
  Handle file(OpenNoFollow(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.Valid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.Get(), &info) ||
      KindOfAttributes(info.dwFileAttributes) != EntryKind::File ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    throw FileError(CreateErrorText(path));
  // A constructor that throws runs no destructor, so the handle passes to fd_ only after every
  // check has succeeded.
  fd_ = HandleToInt(file.Release());
}

LockedFile::~LockedFile() { ::CloseHandle(IntToHandle(fd_)); }

// True only once the bytes are both written and flushed; a failed flush reports false although the
// data may already be in the file.
bool LockedFile::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
  return platform::WriteAllAt(IntToHandle(fd_), data, size, offset) &&
         ::FlushFileBuffers(IntToHandle(fd_));
}

// Sets the end without moving a file position. A length past the current end makes the file
// longer.
bool LockedFile::CutTo(std::int64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  return ::SetFileInformationByHandle(IntToHandle(fd_), FileEndOfFileInfo, &end, sizeof end) &&
         ::FlushFileBuffers(IntToHandle(fd_));
}

}  // namespace platform
