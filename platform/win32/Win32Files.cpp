/*
 * Turns UTF-8 paths into wide long paths and does the positioned reads, writes, opens and renames
 * that replacing a file is built from. Paths pass through LongPath before a file is opened,
 * examined or renamed. Content flows through WriteRuns, which reads with ReadSomeAt and writes
 * with WriteAllAt, each transfer carrying its own offset instead of relying on the handle's
 * position. Failures come back as false, -1 or an invalid handle, and some callers then read the
 * thread's last error, so nothing should disturb it in between.
 */
#include "platform/win32/Win32Files.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Caps a single write and sizes the buffer of WriteRuns; reads may ask for sixteen times as much.
constexpr std::size_t kCopyBlock = 1024 * 1024;

// File times count units of 100 ns, so 3 units become 300 ns.
std::int64_t Nanoseconds(const LARGE_INTEGER& time) { return time.QuadPart * 100; }

// Splits the offset into two 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures. As the length is passed explicitly, no terminating null is
  // counted or written.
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
  // An already prefixed path is returned without resolving; since slashes were turned first, one
  // spelled with '/' is recognised too.
  if (wide.rfind(LR"(\\?\)", 0) == 0) return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  // The measuring call counts the terminating null and the second does not, so this trims it off.
  full.resize(length);
  // A network path needs its own form: \\server\share\a loses its two leading backslashes and
  // becomes \\?\UNC\server\share\a.
  if (full.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

HANDLE OpenNoFollow(const std::string& path, DWORD access, DWORD sharing, DWORD disposition,
                    DWORD flags) {
  // Backup semantics are what allow a folder to be opened as well as a file.
  return ::CreateFileW(LongPath(path).c_str(), access, sharing, nullptr, disposition,
                       flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DWORD AttributesOf(const std::string& path) {
  // A trailing separator would make the system look through a link at what it leads to; a
  // drive's root keeps its own.
  const bool trailing = path.size() > 3 && (path.back() == '\\' || path.back() == '/');
  return ::GetFileAttributesW(LongPath(trailing ? path.substr(0, path.size() - 1) : path).c_str());
}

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
  // Two queries are needed because the change time is only in the basic information. If either
  // fails, the identity keeps its default values.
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
    // Each pass takes the smallest of what is left, what the fault allows and one block; an
    // allowance of zero is reported as a full disk.
    const std::size_t allowed = std::min<std::size_t>(FaultAllows(size - done), kCopyBlock);
    if (allowed == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    OVERLAPPED at = At(offset + static_cast<std::int64_t>(done));
    DWORD written = 0;
    // A successful write of zero bytes counts as failure, otherwise the loop would never end.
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
    // The cap of 16 MiB also keeps the request within a DWORD.
    const DWORD asked = static_cast<DWORD>(std::min(count - done, kCopyBlock * 16));
    if (!::ReadFile(file, bytes + done, asked, &got, &at)) {
      // With an explicit offset, reading at the end may be reported as an error; it gives a short
      // count here, not -1.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

// Runs {0, 10} and {50, 5} land at 0 to 9 and 10 to 14 of the output, which then ends at 15.
bool WriteRuns(HANDLE from, const std::vector<FileRange>& runs, HANDLE to) {
  std::vector<char> block(kCopyBlock);
  std::int64_t out = 0;
  for (const FileRange& run : runs) {
    for (std::int64_t done = 0; done < run.length;) {
      const std::size_t step =
          static_cast<std::size_t>(std::min<std::int64_t>(run.length - done, kCopyBlock));
      // A short read fails the whole copy, so a source that ends before its run does is not passed
      // off as complete.
      if (ReadSomeAt(from, block.data(), step, run.offset + done) !=
              static_cast<std::int64_t>(step) ||
          !WriteAllAt(to, block.data(), step, out))
        return false;
      done += static_cast<std::int64_t>(step);
      out += static_cast<std::int64_t>(step);
    }
  }
  // Cuts off older content past the last byte written, which matters when `to` already existed and
  // was longer; no runs leave it empty.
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
    // Only a name already taken is worth another try; other errors would likely repeat.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

std::string AsideName(const std::string& path) {
  std::string name = TemporaryName();
  // Changing the fifth character sets the name apart from the temporaries, so TemporaryName must
  // return at least five.
  name[4] = 'w';
  return FolderOf(path) + name;
}

// With no replace flag an existing target makes this fail, and with no copy flag so does another
// volume; MoveFileNoReplace recognises the latter by ERROR_NOT_SAME_DEVICE and copies instead.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  return ::MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
