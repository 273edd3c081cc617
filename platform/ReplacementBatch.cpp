#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/FileWrites.h"

namespace platform {

namespace {

using ContentWriter = std::function<bool(int fd)>;

ContentWriter FromMemory(const void* data, std::size_t size) {
  return [=](int fd) { return WriteAllAt(fd, static_cast<const char*>(data), size, 0); };
}

ContentWriter FromRuns(int source, const std::vector<FileRange>& runs) {
  return [=, &runs](int fd) { return WriteRuns(source, runs, fd, true); };
}

// Writes the new content of the file at `path` to a new file beside it, with the old file's owner
// and permissions, and returns its descriptor; `temporary` gets its name where it has one. Checks
// first that the old file may be written.
int WriteBeside(const std::string& path, int originalFd, const ContentWriter& write, bool flush,
                std::string& temporary) {
  struct stat st;
  if (::fstat(originalFd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
    throw FileError(OpenErrorText(path));
  Descriptor fresh(CreateNewFile(FolderOf(path), 0600, temporary));
  if (!fresh.Valid()) throw FileError(OpenErrorText(path));
  if (::fchown(fresh.Get(), st.st_uid, st.st_gid) != 0) {
    // Not ours to give away: the new file keeps our ownership, as any editor's save would.
  }
  const bool written = ::fchmod(fresh.Get(), st.st_mode & 07777) == 0 && write(fresh.Get()) &&
                       (!flush || ::fsync(fresh.Get()) == 0);
  if (!written) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    throw FileError(kStreamWriteError);
  }
  return fresh.Release();
}

void FlushFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  Descriptor folderFd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Valid()) ::fsync(folderFd.Get());
}

// One flush of every file system that holds one of the open files.
bool FlushFileSystemsOf(const std::vector<int>& files) {
  std::vector<dev_t> flushed;
  for (const int fd : files) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
    if (::syncfs(fd) != 0) return false;
    flushed.push_back(st.st_dev);
  }
  return true;
}

// Flushes each open file on its own. For folders this puts their renames on the disk without
// what other files wait to write, which a flush of the file system would write too.
bool FlushEach(const std::vector<int>& files) {
  return std::all_of(files.begin(), files.end(), [](int fd) { return ::fsync(fd) == 0; });
}

// Opens the folders of the paths, each once, so that a flush of their file systems puts their
// renames on the disk. False when one cannot be opened.
bool OpenFoldersOf(const std::vector<std::string>& paths,
                   std::vector<std::unique_ptr<Descriptor>>& open, std::vector<int>& fds) {
  std::vector<std::string> folders;
  for (const auto& path : paths) {
    const std::string folder = FolderOf(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const auto& folder : folders) {
    open.push_back(std::make_unique<Descriptor>(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!open.back()->Valid()) return false;
    fds.push_back(open.back()->Get());
  }
  return true;
}

void ReplaceWith(const std::string& path, int originalFd, const FileIdentity& read,
                 const ContentWriter& write) {
  std::string temporary;
  Descriptor fresh(WriteBeside(path, originalFd, write, true, temporary));
  switch (PutInPlace(fresh.Get(), temporary, path, read)) {
    case CommitOutcome::Placed:
      break;
    case CommitOutcome::LeftAlone:
      throw FileError(ChangedMeanwhileErrorText(path));
    case CommitOutcome::Failed:
      throw FileError(kStreamWriteError);
  }
  FlushFolderOf(path);
}

}  // namespace

void ReplaceFileContent(const ReadFile& original, const void* data, std::size_t size) {
  ReplaceWith(original.Path(), original.fd_, original.identity_, FromMemory(data, size));
}

void ReplaceFileContent(const ReadFile& original, const std::vector<FileRange>& kept) {
  ReplaceWith(original.Path(), original.fd_, original.identity_, FromRuns(original.fd_, kept));
}

// Closes descriptors on a thread of its own. Closing the last descriptor of a file that a rename
// has replaced frees the old content's blocks, which costs about as much as writing a small file;
// the batch goes on with its next files meanwhile. A bounded number wait, so that a slow disk
// cannot use up the program's descriptors.
class DescriptorCloser {
 public:
  DescriptorCloser() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: Close closes at once.
    }
  }
  // Closes what is still waiting, then ends the thread.
  ~DescriptorCloser() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;

  void Close(int fd) {
    if (!thread_.joinable()) {
      ::close(fd);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
    waiting_.push_back(fd);
    lock.unlock();
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kMostWaiting = 256;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      const int fd = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      changed_.notify_all();
      ::close(fd);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

ReplacementBatch::ReplacementBatch() = default;

ReplacementBatch::~ReplacementBatch() {
  try {
    AwaitBackgroundCommit();
  } catch (const std::exception&) {
    // Nothing is left to report it to; the files are whole either way.
  }
  Discard(staged_, outcomes_);
  if (unflushedRenames_.empty()) return;
  try {
    Commit();
  } catch (const std::exception&) {
    // As above.
  }
}

namespace {

// The disk starts on a big content at once, while the next files are prepared, so that the
// commit's flush finds little left to wait for. Only a head start: the flush still decides.
void StartWritingOut(int content, std::int64_t size) {
  // Below this the commit's one flush writes the contents together more cheaply than a disk
  // request for each.
  constexpr std::int64_t kWrittenOutAtOnce = 1024 * 1024;
  if (size >= kWrittenOutAtOnce) ::sync_file_range(content, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

void ReplacementBatch::Add(const ReadFile& original, const std::function<bool(int)>& write,
                           std::int64_t size) {
  staged_.reserve(staged_.size() + 1);
  Descriptor lock(::dup(original.fd_));
  if (!lock.Valid()) throw FileError(OpenErrorText(original.Path()));
  std::string temporary;
  const int content = WriteBeside(original.Path(), original.fd_, write, false, temporary);
  StartWritingOut(content, size);
  staged_.push_back(
      {original.Path(), content, temporary, lock.Release(), size, original.identity_});
}

bool ReplacementBatch::StageNewFile(const ReadFile& source, const std::vector<FileRange>& kept,
                                    const std::string& path, bool keepTimes) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT || ::fstat(source.fd_, &st) != 0)
    return false;
  staged_.reserve(staged_.size() + 1);
  std::string temporary;
  const int content =
      WriteNewFile(source.fd_, st, kept, path, (st.st_mode & 0777) | S_IWUSR, keepTimes, temporary);
  if (content < 0) return false;
  const std::int64_t size = TotalLength(kept);
  StartWritingOut(content, size);
  staged_.push_back({path, content, temporary, -1, size, {}});
  return true;
}

bool ReplacementBatch::StageNewFile(const ReadFile& source, const void* data, std::size_t size,
                                    const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT || ::fstat(source.fd_, &st) != 0)
    return false;
  staged_.reserve(staged_.size() + 1);
  std::string temporary;
  Descriptor content(CreateNewFile(FolderOf(path), (st.st_mode & 0777) | S_IWUSR, temporary));
  if (!content.Valid()) return false;
  if (!FromMemory(data, size)(content.Get())) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return false;
  }
  StartWritingOut(content.Get(), static_cast<std::int64_t>(size));
  staged_.push_back({path, content.Release(), temporary, -1, static_cast<std::int64_t>(size), {}});
  return true;
}

void ReplacementBatch::Stage(const ReadFile& original, const void* data, std::size_t size) {
  Add(original, FromMemory(data, size), static_cast<std::int64_t>(size));
}

void ReplacementBatch::Stage(const ReadFile& original, const std::vector<FileRange>& kept) {
  Add(original, FromRuns(original.fd_, kept), TotalLength(kept));
}

void ReplacementBatch::CommitFiles(std::vector<Staged>& files, RenameFlush renameFlush,
                                   std::vector<CommittedFile>& outcomes) {
  // One flush puts the new contents on the disk, and with them the renames of the commit before;
  // with no contents, the folders alone are flushed.
  std::vector<std::unique_ptr<Descriptor>> folders;
  std::vector<int> flushed;
  for (const auto& staged : files) flushed.push_back(staged.content);
  if (!OpenFoldersOf(unflushedRenames_, folders, flushed) ||
      !(files.empty() ? FlushEach(flushed) : FlushFileSystemsOf(flushed))) {
    Discard(files, outcomes);
    throw FileError(kStreamWriteError);
  }
  unflushedRenames_.clear();
  std::vector<std::string> replaced;
  if (!closer_) closer_ = std::make_unique<DescriptorCloser>();
  bool all = true;
  for (const auto& staged : files) {
    const CommitOutcome outcome = Place(staged);
    if (outcome == CommitOutcome::Placed) replaced.push_back(staged.path);
    all = all && outcome != CommitOutcome::Failed;
    outcomes.push_back({staged.path, outcome});
    ::close(staged.content);
    if (staged.lock >= 0) closer_->Close(staged.lock);
  }
  files.clear();
  if (renameFlush == RenameFlush::WithTheNextCommit) {
    unflushedRenames_ = std::move(replaced);
  } else {
    folders.clear();
    flushed.clear();
    if (!OpenFoldersOf(replaced, folders, flushed) || !FlushEach(flushed)) all = false;
  }
  if (!all) throw FileError(kStreamWriteError);
}

CommitOutcome ReplacementBatch::Place(const Staged& staged) {
  if (staged.lock >= 0)
    return PutInPlace(staged.content, staged.temporary, staged.path, staged.read);
  if (NameNewFile(staged.content, staged.temporary, staged.path)) return CommitOutcome::Placed;
  const int error = errno;
  if (!staged.temporary.empty()) ::unlink(staged.temporary.c_str());
  return error == EEXIST ? CommitOutcome::LeftAlone : CommitOutcome::Failed;
}

void ReplacementBatch::Discard(std::vector<Staged>& files, std::vector<CommittedFile>& outcomes) {
  for (const auto& staged : files) {
    if (!staged.temporary.empty()) ::unlink(staged.temporary.c_str());
    ::close(staged.content);
    if (staged.lock >= 0) ::close(staged.lock);
    outcomes.push_back({staged.path, CommitOutcome::Failed});
  }
  files.clear();
}

InPlaceFile::InPlaceFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
  if (fd_ < 0) throw FileError(CreateErrorText(path));
}

InPlaceFile::~InPlaceFile() { ::close(fd_); }

void InPlaceFile::Hold(const ReadFile& source, const std::vector<FileRange>& runs) {
  // A big content of a sparse source is worth the emptying, as its holes then stay holes. Any
  // other is overwritten: emptying would free the old blocks only to take new ones, and the
  // close would start writing them all out.
  constexpr std::int64_t kOverwrittenUpTo = 1024 * 1024;
  const bool empty =
      TotalLength(runs) > kOverwrittenUpTo && HasHoles(source.fd_) && ::ftruncate(fd_, 0) == 0;
  if (!WriteRuns(source.fd_, runs, fd_, empty)) throw FileError(kStreamWriteError);
}

}  // namespace platform
