/*
 * Reads plain files at given offsets through a handle that each object owns and closes. Opening by
 * path checks the file and records its identity and read-only state; OpenAgain and Duplicate pass
 * that record on to the new object without asking the system again.
 */
#include <windows.h>

#include <memory>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Files.h"

namespace platform {
namespace {

// The lock of "opened without sharing" covers a byte far past any file's end: a byte-range lock
// on Windows also stops reads, and the program's own second handle must still read the file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The type check keeps out pipes and consoles, the attributes keep out folders.
bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
         KindOfAttributes(info.dwFileAttributes) == EntryKind::File;
}

bool OpenedReadOnly(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

ReadFile::ReadFile(const std::string& path) : path_(path) {
  Handle file(OpenNoFollow(path, GENERIC_READ, kReadSharing, OPEN_EXISTING));
  if (!file.Valid() || !IsPlainFile(file.Get())) throw FileError(OpenErrorText(path));
  identity_ = IdentityOf(file.Get());
  readOnly_ = OpenedReadOnly(file.Get());
  // Ownership moves to fd_ last, since the destructor does not run when the constructor throws.
  fd_ = HandleToInt(file.Release());
}

ReadFile::ReadFile(std::string path, int fd, const FileIdentity& identity, bool readOnly)
    : path_(std::move(path)), fd_(fd), identity_(identity), readOnly_(readOnly) {}

// Makes a separate opening of the same file, without going through the path. A lock held by this
// object therefore conflicts with LockExclusive on the new one.
std::unique_ptr<ReadFile> ReadFile::OpenAgain() const {
  const HANDLE file = ::ReOpenFile(IntToHandle(fd_), GENERIC_READ, kReadSharing, 0);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<ReadFile>(new ReadFile(path_, HandleToInt(file), identity_, readOnly_));
}

// The new handle refers to the same opening, with the same access, and is closed on its own.
std::unique_ptr<ReadFile> ReadFile::Duplicate() const {
  HANDLE file = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, IntToHandle(fd_), self, &file, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return std::unique_ptr<ReadFile>(new ReadFile(path_, HandleToInt(file), identity_, readOnly_));
}

ReadFile::~ReadFile() { ::CloseHandle(IntToHandle(fd_)); }

// Only a negative result throws. If 10 of 20 bytes arrive, this returns 10, while ReadExactlyAt
// throws.
std::size_t ReadFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
  const std::int64_t got = ReadSomeAt(IntToHandle(fd_), buffer, count, offset);
  if (got < 0) throw FileError(kStreamReadError);
  return static_cast<std::size_t>(got);
}

void ReadFile::ReadExactlyAt(std::int64_t offset, void* buffer, std::size_t count) const {
  if (ReadAt(offset, buffer, count) != count) throw FileError(kStreamReadError);
}

void ReadFile::LockExclusive() {
  OVERLAPPED at{};
  // The low half stays zero, so the locked byte is at offset 0x7FFFFFFF00000000.
  at.OffsetHigh = kLockOffsetHigh;
  // Fails at once instead of waiting when another opening holds the lock.
  if (!::LockFileEx(IntToHandle(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at))
    throw FileError(OpenErrorText(path_));
}

}  // namespace platform
