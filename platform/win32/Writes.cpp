#include <windows.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/win32/Win32Files.h"

namespace platform {

// Windows closes a handle without waiting for the disk, so the commit closes its handles itself.
class DescriptorCloser {};

namespace {

using Writer = std::function<bool(HANDLE)>;

Writer FromMemory(const void* data, std::size_t size) {
  return [data, size](HANDLE to) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return WriteAllAt(to, data, size, 0) &&
           ::SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end) != 0;
  };
}

Writer FromRuns(int from, const std::vector<FileRange>& runs) {
  return [from, &runs](HANDLE to) { return WriteRuns(IntToHandle(from), runs, to); };
}

// The new content in a temporary file beside `path`, written whole; invalid, with nothing left,
// when that fails.
HANDLE WriteBeside(const std::string& path, const Writer& write, std::string& temporary) {
  Handle content(CreateTemporaryFile(FolderOf(path).empty() ? "." : FolderOf(path), temporary));
  if (!content.Valid()) return INVALID_HANDLE_VALUE;
  if (write(content.Get())) return content.Release();
  content.Reset();
  ::DeleteFileW(LongPath(temporary).c_str());
  return INVALID_HANDLE_VALUE;
}

bool CopyTimes(HANDLE from, HANDLE to) {
  FILETIME created, accessed, written;
  return ::GetFileTime(from, &created, &accessed, &written) &&
         ::SetFileTime(to, nullptr, &accessed, &written);
}

}  // namespace

bool NamesTheFileRead(const std::string& path, const FileIdentity& read, bool byChangeTime) {
  Handle file(OpenNoFollow(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  if (!file.Valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info) ||
      KindOfAttributes(info.dwFileAttributes) != EntryKind::File)
    return false;
  const FileIdentity now = IdentityOf(file.Get());
  return now.device == read.device && now.inode == read.inode && now.size == read.size &&
         now.modifiedNs == read.modifiedNs && (!byChangeTime || now.changedNs == read.changedNs);
}

bool CopyFileNoOverwrite(const std::string& from, const std::string& to) {
  try {
    ReadFile source(from);
    ReplacementBatch batch;
    if (!batch.StageNewFile(source, {{0, source.Size()}}, to, true)) return false;
    batch.Commit();
    const auto outcomes = batch.TakeOutcomes();
    return !outcomes.empty() && outcomes.front().outcome == CommitOutcome::Placed;
  } catch (const FileError&) {
    return false;
  }
}

bool AllowOwnerWrite(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return KindOfAttributes(attributes) == EntryKind::File &&
         ::SetFileAttributesW(LongPath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || !IsFile(from)) return false;
  if (RenameNoReplace(from, to)) return true;
  if (::GetLastError() != ERROR_NOT_SAME_DEVICE || !CopyFileNoOverwrite(from, to)) return false;
  if (::DeleteFileW(LongPath(from).c_str())) return true;
  ::DeleteFileW(LongPath(to).c_str());  // the source stays, so the move did not happen
  return false;
}

namespace {

void CommitOne(ReplacementBatch& batch, const std::string& path) {
  batch.Commit();
  for (const CommittedFile& committed : batch.TakeOutcomes()) {
    if (committed.outcome == CommitOutcome::LeftAlone)
      throw FileError(ChangedMeanwhileErrorText(path));
  }
}

}  // namespace

void ReplaceFileContent(const ReadFile& original, const void* data, std::size_t size) {
  ReplacementBatch batch;
  batch.Stage(original, data, size);
  CommitOne(batch, original.Path());
}

void ReplaceFileContent(const ReadFile& original, const std::vector<FileRange>& kept) {
  ReplacementBatch batch;
  batch.Stage(original, kept);
  CommitOne(batch, original.Path());
}

ReplacementBatch::ReplacementBatch() = default;

ReplacementBatch::~ReplacementBatch() {
  try {
    AwaitBackgroundCommit();
  } catch (const std::exception&) {
    // Nothing is left to report it to; the files are whole either way.
  }
  Discard(staged_, outcomes_);
}

void ReplacementBatch::Add(const ReadFile& original, const std::function<bool(int)>& write,
                           std::int64_t size) {
  staged_.reserve(staged_.size() + 1);
  // The lock shares the caller's open file, so that it lasts until the rename.
  HANDLE shared = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, IntToHandle(original.fd_), self, &shared, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    throw FileError(OpenErrorText(original.Path()));
  Handle lock(shared);
  std::string temporary;
  const HANDLE content = WriteBeside(
      original.Path(), [&write](HANDLE to) { return write(HandleToInt(to)); }, temporary);
  if (content == INVALID_HANDLE_VALUE) throw FileError(kStreamWriteError);
  staged_.push_back({original.Path(), HandleToInt(content), temporary, HandleToInt(lock.Release()),
                     size, original.identity_});
}

bool ReplacementBatch::StageNewFile(const ReadFile& source, const std::vector<FileRange>& kept,
                                    const std::string& path, bool keepTimes) {
  if (AttributesOf(path) != INVALID_FILE_ATTRIBUTES) return false;
  staged_.reserve(staged_.size() + 1);
  std::string temporary;
  const HANDLE from = IntToHandle(source.fd_);
  const HANDLE content = WriteBeside(
      path,
      [&](HANDLE to) { return WriteRuns(from, kept, to) && (!keepTimes || CopyTimes(from, to)); },
      temporary);
  if (content == INVALID_HANDLE_VALUE) return false;
  staged_.push_back({path, HandleToInt(content), temporary, -1, TotalLength(kept), {}});
  return true;
}

bool ReplacementBatch::StageNewFile(const ReadFile&, const void* data, std::size_t size,
                                    const std::string& path) {
  // A new file takes the permissions of its folder here, not those of its source.
  if (AttributesOf(path) != INVALID_FILE_ATTRIBUTES) return false;
  staged_.reserve(staged_.size() + 1);
  std::string temporary;
  const HANDLE content = WriteBeside(path, FromMemory(data, size), temporary);
  if (content == INVALID_HANDLE_VALUE) return false;
  staged_.push_back(
      {path, HandleToInt(content), temporary, -1, static_cast<std::int64_t>(size), {}});
  return true;
}

void ReplacementBatch::Stage(const ReadFile& original, const void* data, std::size_t size) {
  const Writer write = FromMemory(data, size);
  Add(
      original, [&write](int to) { return write(IntToHandle(to)); },
      static_cast<std::int64_t>(size));
}

void ReplacementBatch::Stage(const ReadFile& original, const std::vector<FileRange>& kept) {
  const Writer write = FromRuns(original.fd_, kept);
  Add(
      original, [&write](int to) { return write(IntToHandle(to)); }, TotalLength(kept));
}

// Every rename is written through at once, so there is no later flush to leave to the next
// commit: `renameFlush` changes nothing here.
void ReplacementBatch::CommitFiles(std::vector<Staged>& files, RenameFlush,
                                   std::vector<CommittedFile>& outcomes) {
  // Every content is on the disk before the first old file is replaced.
  for (const auto& staged : files) {
    if (!::FlushFileBuffers(IntToHandle(staged.content))) {
      Discard(files, outcomes);
      throw FileError(kStreamWriteError);
    }
  }
  bool all = true;
  for (const auto& staged : files) {
    const CommitOutcome outcome = Place(staged);
    all = all && outcome != CommitOutcome::Failed;
    outcomes.push_back({staged.path, outcome});
  }
  files.clear();
  if (!all) throw FileError(kStreamWriteError);
}

namespace {

// Windows renames nothing over a file that is still open, and the program may hold the old file
// open past its replacement (its scratch bytes are read from it afterwards). An open file can
// still be renamed, so the old one steps aside first, stays readable through its handles, and
// goes once they are closed. Only between the two renames does the path show nothing; a kill
// there leaves the old content beside it under a name of its own (see AsideName).
bool PlaceBesideOpenFile(const std::string& temporary, const std::string& path) {
  const std::string aside = AsideName(path);
  if (!::MoveFileExW(LongPath(path).c_str(), LongPath(aside).c_str(), MOVEFILE_WRITE_THROUGH))
    return false;
  if (!RenameNoReplace(temporary, path)) {
    const DWORD error = ::GetLastError();
    ::MoveFileExW(LongPath(aside).c_str(), LongPath(path).c_str(), MOVEFILE_WRITE_THROUGH);
    ::SetLastError(error);
    return false;
  }
  ::DeleteFileW(LongPath(aside).c_str());
  return true;
}

bool HeldOpen(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace

CommitOutcome ReplacementBatch::Place(const Staged& staged) {
  // A rename waits for no handle of the program's own: the content's and the lock's are closed
  // first, the content already flushed.
  ::CloseHandle(IntToHandle(staged.content));
  const bool replacing = staged.lock >= 0;
  const bool unchanged = !replacing || NamesTheFileRead(staged.path, staged.read, true);
  if (replacing) ::CloseHandle(IntToHandle(staged.lock));
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (unchanged &&
      ::MoveFileExW(LongPath(staged.temporary).c_str(), LongPath(staged.path).c_str(), flags))
    return CommitOutcome::Placed;
  if (unchanged && replacing && HeldOpen(::GetLastError()) &&
      PlaceBesideOpenFile(staged.temporary, staged.path))
    return CommitOutcome::Placed;
  const DWORD error = ::GetLastError();
  ::DeleteFileW(LongPath(staged.temporary).c_str());
  if (!unchanged || error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
    return CommitOutcome::LeftAlone;
  return CommitOutcome::Failed;
}

void ReplacementBatch::Discard(std::vector<Staged>& files, std::vector<CommittedFile>& outcomes) {
  for (const auto& staged : files) {
    ::CloseHandle(IntToHandle(staged.content));
    ::DeleteFileW(LongPath(staged.temporary).c_str());
    if (staged.lock >= 0) ::CloseHandle(IntToHandle(staged.lock));
    outcomes.push_back({staged.path, CommitOutcome::Failed});
  }
  files.clear();
}

InPlaceFile::InPlaceFile(const std::string& path)
    : fd_(HandleToInt(::CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    kReadSharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr))) {
  if (fd_ == -1) throw FileError(CreateErrorText(path));
}

InPlaceFile::~InPlaceFile() { ::CloseHandle(IntToHandle(fd_)); }

void InPlaceFile::Hold(const ReadFile& source, const std::vector<FileRange>& runs) {
  if (!WriteRuns(IntToHandle(source.fd_), runs, IntToHandle(fd_)))
    throw FileError(kStreamWriteError);
}

// Windows has neither unnamed files nor an atomic exchange: every new file is made under a
// temporary name, every replacement compares before its rename, with or without these switches.
void SetUnnamedFilesForTests(bool) {}
void SetAtomicExchangeForTests(bool) {}

}  // namespace platform
