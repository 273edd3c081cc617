#include "platform/win32/Win32Files.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr char kTemporaryPrefix[] = ".~mrv";
constexpr std::size_t kTemporaryLetters = 6;
constexpr std::size_t kCopyBlock = 1024 * 1024;

std::atomic<std::int64_t> g_writeFaultBudget{-1};

std::size_t FaultAllows(std::size_t count) {
  const std::int64_t budget = g_writeFaultBudget.load();
  if (budget < 0) return count;
  return static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(count)));
}

void CountWritten(std::size_t count) {
  const std::int64_t budget = g_writeFaultBudget.load();
  if (budget >= 0) g_writeFaultBudget.store(budget - static_cast<std::int64_t>(count));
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

std::int64_t Nanoseconds(const LARGE_INTEGER& time) { return time.QuadPart * 100; }

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
  return utf8;
}

std::wstring LongPath(const std::string& path) {
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (wide.rfind(LR"(\\?\)", 0) == 0) return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  full.resize(length);
  if (full.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

HANDLE OpenNoFollow(const std::string& path, DWORD access, DWORD sharing, DWORD disposition,
                    DWORD flags) {
  return ::CreateFileW(LongPath(path).c_str(), access, sharing, nullptr, disposition,
                       flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(LongPath(path).c_str()); }

EntryKind KindOfAttributes(DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
    return EntryKind::Other;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

EntryKind KindOfListedAttributes(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_SYSTEM) != 0 ? EntryKind::Other
                                                   : KindOfAttributes(attributes);
}

FileIdentity IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  FileIdentity identity;
  if (!::GetFileInformationByHandle(file, &info) ||
      !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                            info.nFileSizeLow);
  identity.modifiedNs = Nanoseconds(basic.LastWriteTime);
  identity.changedNs = Nanoseconds(basic.ChangeTime);
  return identity;
}

bool WriteAllAt(HANDLE file, const void* data, std::size_t size, std::int64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t allowed = std::min<std::size_t>(FaultAllows(size - done), kCopyBlock);
    if (allowed == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD written = 0;
    if (!::WriteFile(file, bytes + done, static_cast<DWORD>(allowed), &written, &at) ||
        written == 0)
      return false;
    CountWritten(written);
    done += written;
  }
  return true;
}

std::int64_t ReadSomeAt(HANDLE file, void* buffer, std::size_t count, std::int64_t offset) {
  char* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min(count - done, kCopyBlock * 16));
    if (!::ReadFile(file, bytes + done, asked, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t TotalLength(const std::vector<FileRange>& runs) {
  std::int64_t total = 0;
  for (const FileRange& run : runs) total += run.length;
  return total;
}

bool WriteRuns(HANDLE from, const std::vector<FileRange>& runs, HANDLE to) {
  std::vector<char> block(kCopyBlock);
  std::int64_t out = 0;
  for (const FileRange& run : runs) {
    for (std::int64_t done = 0; done < run.length;) {
      const std::size_t step =
          static_cast<std::size_t>(std::min<std::int64_t>(run.length - done, kCopyBlock));
      if (ReadSomeAt(from, block.data(), step, run.offset + done) !=
              static_cast<std::int64_t>(step) ||
          !WriteAllAt(to, block.data(), step, out))
        return false;
      done += static_cast<std::int64_t>(step);
      out += static_cast<std::int64_t>(step);
    }
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = out;
  return ::SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end) != 0;
}

HANDLE CreateTemporaryFile(const std::string& folder, std::string& temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = WithSeparator(folder) + TemporaryName();
    const HANDLE file = ::CreateFileW(
        LongPath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kReadSharing, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary = name;
      return file;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

std::string AsideName(const std::string& path) {
  std::string name = TemporaryName();
  name[4] = 'w';
  return FolderOf(path) + name;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  return ::MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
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

void SetWriteFaultAfterForTests(std::int64_t bytes) { g_writeFaultBudget.store(bytes); }

}  // namespace platform
