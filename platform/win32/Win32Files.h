// What the Windows files of this folder share: UTF-8 paths turned into the UTF-16 long paths every
// call takes, handles closed on every way out. Not part of the interface: only the platform layer
// includes it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SharedWrites.h"

namespace platform {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The full path with the "\\?\" prefix, so that no call stops at 260 characters; '/' is taken as
// '\'. A relative path is taken from the current folder first, since the prefix turns off the
// system's own resolving of "." and "..".
std::wstring LongPath(const std::string& path);

// Closes a handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset() {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// The interface keeps descriptors as int. A kernel handle has only 32 significant bits, which is
// what lets 32- and 64-bit processes share them, so it travels in an int unchanged and -1 stays
// the invalid one.
inline int HandleToInt(HANDLE handle) { return static_cast<int>(::HandleToLong(handle)); }
inline HANDLE IntToHandle(int fd) { return ::LongToHandle(fd); }

// Other programs may read and remove (or replace) a file the program reads, but not write it
// meanwhile; that is also what lets a replacement take the place of a file still open here.
inline constexpr DWORD kReadSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Opens what the path names itself, never what a reparse point (junction, symbolic link) leads to.
HANDLE OpenNoFollow(const std::string& path, DWORD access, DWORD sharing, DWORD disposition,
                    DWORD flags = 0);

// The attributes of the path itself; INVALID_FILE_ATTRIBUTES when it cannot be examined.
DWORD AttributesOf(const std::string& path);

// What the interface calls a file, a folder and anything else: reparse points (junctions,
// symbolic links) and devices are never taken or entered.
EntryKind KindOfAttributes(DWORD attributes);
// The same for an entry of a listing, where what carries the system attribute is passed over
// too. A path named itself is taken by its kind alone: a drive's root and a folder the shell
// customised carry the system attribute.
EntryKind KindOfListedAttributes(DWORD attributes);

FileIdentity IdentityOf(HANDLE file);

// Writes all bytes at `offset`, honouring the test fault.
bool WriteAllAt(HANDLE file, const void* data, std::size_t size, std::int64_t offset);
// Reads up to `count` bytes at `offset`; -1 when the read fails.
std::int64_t ReadSomeAt(HANDLE file, void* buffer, std::size_t count, std::int64_t offset);

// Copies the runs of `from` one after the other into `to` from its start.
bool WriteRuns(HANDLE from, const std::vector<FileRange>& runs, HANDLE to);

// A new file under a fresh temporary name of the program's pattern in `folder`, hidden, opened
// for writing; the name is stored in `temporary`. Invalid when it cannot be created.
HANDLE CreateTemporaryFile(const std::string& folder, std::string& temporary);

// A short name in the folder of `path` for its old content while a new one takes its place (a
// name of the longest length leaves no room to append to it). Its pattern is not that of the
// temporaries, so a tidy never takes it for a leftover of the program's own and removes it.
std::string AsideName(const std::string& path);

// Renames without replacing; across volumes the copy is made under a temporary name first.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
