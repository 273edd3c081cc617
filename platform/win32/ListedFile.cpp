#include "platform/ListedFile.h"

#include <windows.h>

#include <utility>

#include "platform/win32/Win32Files.h"

namespace platform {
namespace {

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// Files are opened by path only: a folder is never held, and its files go by their paths.
ListedFolder::ListedFolder(ListedFolder&&) noexcept {}
ListedFolder& ListedFolder::operator=(ListedFolder&&) noexcept { return *this; }
bool ListedFolder::Hold(std::intptr_t, const std::string&) { return false; }
void ListedFolder::Close() {}
bool ListedFolder::StillAtItsPath() const { return false; }

ReadPermission ReadPermission::OfThisProcess() { return ReadPermission(0, {}); }

std::optional<ListedSize> ReadableFileSize(const char* path, const ReadPermission&,
                                           const ListedFolder*) {
  // One look at the entry, as on Linux: the attributes and the size come with it, the file's
  // number only with an opening, so the files are read in the order they are listed in.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data) ||
      KindOfAttributes(data.dwFileAttributes) != EntryKind::File) {
    return std::nullopt;
  }
  const auto size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return ListedSize{size, 0};
}

ListedFile::ListedFile(ListedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

ListedFile& ListedFile::operator=(ListedFile&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

ListedFile::Opening ListedFile::Open(const char* path, const ListedFolder*) {
  Close();
  const HANDLE file = OpenNoFollow(path, GENERIC_READ, kReadSharing, OPEN_EXISTING);
  if (file != INVALID_HANDLE_VALUE) {
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return Opening::Opened;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED ? Opening::Denied : Opening::Failed;
}

void ListedFile::Close() {
  if (IsOpen()) ::CloseHandle(HandleOf(handle_));
  handle_ = kClosed;
}

std::int64_t ListedFile::ReadSomeAt(std::int64_t offset, void* to, std::size_t count) const {
  return platform::ReadSomeAt(HandleOf(handle_), to, count, offset);
}

// Where a file lies on the disk is no cheaper to ask than a seek costs here.
std::uint64_t ListedFile::FirstExtent(std::uint64_t otherwise) const { return otherwise; }

// The system's own read-ahead serves a file opened for reading.
void ListedFile::Announce(std::int64_t, std::int64_t) const {}

// Nothing to announce, so nothing to ask.
bool ListedFile::InMemory(std::int64_t, void*, std::size_t) const { return false; }

// Windows sets no limit of open handles that a process could raise.
// Handles come from no table that grows in steps.
void ReserveOpenFiles(std::size_t) {}

RaisedOpenFileLimit::RaisedOpenFileLimit() = default;
RaisedOpenFileLimit::~RaisedOpenFileLimit() = default;

}  // namespace platform
