#include <windows.h>
// After windows.h, which the shell's headers need.
#include <shellapi.h>
#include <shlobj.h>

#include <new>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/DefaultApp.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"
#include "platform/VirtualFileSystems.h"
#include "platform/win32/Win32Files.h"

namespace platform {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  if (::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK)
    folder = WithSeparator(Utf8(path));
  ::CoTaskMemFree(path);
  return folder;
}

// Whether the user may make files in the folder: a file is tried, never left behind.
bool CanWriteIn(const std::string& folder) {
  std::string temporary;
  Handle probe(CreateTemporaryFile(folder, temporary));
  if (!probe.Valid()) return false;
  probe.Reset();
  ::DeleteFileW(LongPath(temporary).c_str());
  return true;
}

}  // namespace

std::size_t PageSize() {
  static const std::size_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return size;
}

std::size_t RoundUpToPages(std::size_t size) {
  const std::size_t page = PageSize();
  return (size + page - 1) / page * page;
}

// Taken from the system whole and given back whole, so that no heap keeps their pages.
unsigned char* AlignedBuffer::Room(std::size_t size) {
  if (size <= capacity_ && bytes_) return bytes_;
  Release();
  const std::size_t rounded = RoundUpToPages(size == 0 ? 1 : size);
  void* bytes = ::VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (bytes == nullptr) throw std::bad_alloc();
  bytes_ = static_cast<unsigned char*>(bytes);
  capacity_ = rounded;
  return bytes_;
}

void AlignedBuffer::Release() {
  if (bytes_ == nullptr) return;
  ::VirtualFree(bytes_, 0, MEM_RELEASE);
  bytes_ = nullptr;
  capacity_ = 0;
}

namespace {

void WINAPI DeleteBuffer(void* buffer) { delete static_cast<AlignedBuffer*>(buffer); }

}  // namespace

// Fiber-local storage, as only it calls back when a thread ends.
ThreadBuffer::ThreadBuffer() : slot_(::FlsAlloc(DeleteBuffer)) {
  if (slot_ == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
}

ThreadBuffer::~ThreadBuffer() { ::FlsFree(slot_); }

AlignedBuffer& ThreadBuffer::Get() {
  auto* buffer = static_cast<AlignedBuffer*>(::FlsGetValue(slot_));
  if (buffer == nullptr) {
    buffer = new AlignedBuffer;
    ::FlsSetValue(slot_, buffer);
  }
  return *buffer;
}

std::string ExecutableFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return FolderOf(Utf8(buffer));
}

// A copy beside its help file keeps its own files there, as the program always did; where the
// folder cannot be written (under "Program Files") they go to the user's local application data.
std::string ProgramFolder(const std::string& executableFolder) {
  if (!executableFolder.empty() && CanWriteIn(executableFolder)) return executableFolder;
  const std::string local = KnownFolder(FOLDERID_LocalAppData);
  if (local.empty()) return executableFolder;
  const std::string own = local + "Morvalen\\";
  CreateFolders(own);
  return own;
}

std::string HomeFolder() {
  const std::string profile = KnownFolder(FOLDERID_Profile);
  return profile.empty() ? std::string("C:\\") : profile;
}

bool OpenWithDefaultApp(const std::string& file, const std::string& parameters,
                        const std::string& folder) {
  const std::wstring wideFile = Wide(file);
  const std::wstring wideParameters = Wide(parameters);
  const std::wstring wideFolder = Wide(folder);
  const std::string full = FolderOf(file).empty() ? folder + file : file;
  if (!IsFile(full)) return false;
  // Above 32 is success; the launch waits for nothing.
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, L"open", wideFile.c_str(), wideParameters.empty() ? nullptr : wideParameters.c_str(),
      wideFolder.empty() ? nullptr : wideFolder.c_str(), SW_SHOWNORMAL));
  return result > 32;
}

// Windows has no kernel file systems mounted among the user's folders.
VirtualFileSystems::VirtualFileSystems() = default;
bool VirtualFileSystems::Holds(const std::string&) const { return false; }

}  // namespace platform
