#include <windows.h>
// After windows.h, which the shell's header needs.
#include <shellapi.h>

#include <string>

#include "platform/Trash.h"
#include "platform/win32/Win32Files.h"

namespace platform {
namespace {

// How many names the file has: a file in the recycle bin keeps the one the bin gave it.
DWORD LinksOf(const std::string& path) {
  Handle file(OpenNoFollow(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  BY_HANDLE_FILE_INFORMATION info{};
  return file.Valid() && ::GetFileInformationByHandle(file.Get(), &info) ? info.nNumberOfLinks : 0;
}

bool Refuse(const std::string& why, std::string* error) {
  if (error) *error = why;
  return false;
}

}  // namespace

// The shell deletes for good, without a word, where the recycle bin refuses a file (a drive
// without one, a file too big for it). So the file gets a second name first: where the shell
// deleted for good, the second name is all that is left of it, and the file gets its own name
// back; where the bin took it, the bin holds the other name and the second one goes.
bool MoveToTrash(const std::string& path, std::string* error) {
  if (!IsFile(path)) return Refuse("no file to put into the recycle bin: " + path, error);
  std::string guard;
  {
    Handle placeholder(CreateTemporaryFile(FolderOf(path).empty() ? "." : FolderOf(path), guard));
    if (!placeholder.Valid())
      return Refuse("the recycle bin is not tried where no file can be made: " + path, error);
  }
  ::DeleteFileW(LongPath(guard).c_str());
  if (!::CreateHardLinkW(LongPath(guard).c_str(), LongPath(path).c_str(), nullptr))
    return Refuse("the recycle bin is not tried where a file cannot have two names: " + path,
                  error);
  // The shell takes no long-path prefix, and its list ends with two nulls.
  std::wstring from = Wide(path);
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int result = ::SHFileOperationW(&operation);
  const bool gone = !IsFile(path);
  const bool inTheBin = gone && LinksOf(guard) > 1;
  if (inTheBin || !gone) ::DeleteFileW(LongPath(guard).c_str());
  if (inTheBin) return true;
  if (gone) RenameNoReplace(guard, path);
  return Refuse("the recycle bin refused " + path + " (" + std::to_string(result) +
                    "); it stays where it was",
                error);
}

}  // namespace platform
