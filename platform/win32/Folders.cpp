#include <windows.h>

#include <memory>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Files.h"

namespace platform {
namespace {

struct FindCloser {
  void operator()(HANDLE find) const { ::FindClose(find); }
};

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

}  // namespace

// No folder is held: files are opened by their paths here.
Listing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries,
                          ListedFolder*) {
  entries.clear();
  const DWORD attributes = AttributesOf(folder.empty() ? "." : folder);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return IsMissing(::GetLastError()) ? Listing::Missing : Listing::Unreadable;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Listing::Missing;
  const std::wstring pattern = LongPath(WithSeparator(folder.empty() ? "." : folder)) + L"*";
  WIN32_FIND_DATAW found;
  // The basic level leaves out the short 8.3 names, which nothing here uses, and the large fetch
  // takes a folder in few calls.
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Listing::Listed;  // not even "." was given
    return IsMissing(error) ? Listing::Missing : Listing::Unreadable;
  }
  const std::unique_ptr<void, FindCloser> closer(find);
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    entries.push_back({Utf8(name), KindOfListedAttributes(found.dwFileAttributes),
                       (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0});
  } while (::FindNextFileW(find, &found));
  if (::GetLastError() == ERROR_NO_MORE_FILES) return Listing::Listed;
  entries.clear();
  return Listing::Unreadable;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return ListFolderEntries(folder, entries) == Listing::Listed;
}

// With the long-path prefix every call takes the system's own limit of 32767 UTF-16 units.
bool FitsPathLimit(const std::string& path) { return LongPath(path).size() < 32767; }

bool IsFile(const std::string& path) {
  return KindOfAttributes(AttributesOf(path)) == EntryKind::File;
}

bool IsFolder(const std::string& path) {
  return KindOfAttributes(AttributesOf(path)) == EntryKind::Folder;
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool CreateFolders(const std::string& path) {
  if (IsFolder(path)) return true;
  std::string parent = FolderOf(
      path.size() > 1 && path.back() == kSeparator ? path.substr(0, path.size() - 1) : path);
  // A drive's root ("C:\") is its own parent.
  if (!parent.empty() && parent.size() < path.size() && !IsFolder(parent) && !CreateFolders(parent))
    return false;
  return ::CreateDirectoryW(LongPath(path).c_str(), nullptr) != 0 || IsFolder(path);
}

bool RemoveFolder(const std::string& path) {
  // A junction or a folder link is removed as the link it is, never emptied.
  return IsFolder(path) && ::RemoveDirectoryW(LongPath(path).c_str()) != 0;
}

void EnsureFileExists(const std::string& path) {
  Handle file(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, kReadSharing, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Valid() || (::GetLastError() == ERROR_FILE_EXISTS && IsFile(path))) return;
  throw FileError(CreateErrorText(path));
}

int CompareTextIgnoringCase(const std::string& a, const std::string& b) {
  const std::wstring wideA = Wide(a);
  const std::wstring wideB = Wide(b);
  const int order = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wideA.c_str(),
                                      static_cast<int>(wideA.size()), wideB.c_str(),
                                      static_cast<int>(wideB.size()), nullptr, nullptr, 0);
  // Names equal but for case still need a fixed order, so a sorted list is deterministic.
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  return a.compare(b);
}

std::vector<std::string> FileSystemRoots() {
  std::vector<std::string> roots;
  const DWORD drives = ::GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) != 0) roots.push_back(std::string(1, letter) + ":\\");
  }
  return roots;
}

}  // namespace platform
