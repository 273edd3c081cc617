// The file-system services the jobs need, in plain C++ types.
//
// Paths are byte strings as the file system gives them (UTF-8 on a usual Linux system, but any
// bytes are kept as they are; always UTF-8 on Windows). Every folder path the program holds ends
// with the separator: '/', or '\' on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A file that cannot be opened, created, read or written. what() is the text the user is to see.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The texts raised as errors are worded in the language the front end chose, from the catalogue
// this layer cannot see: the source gives the text of a catalogue id ("%s" stands for the path or
// name), in that language. Until a source is set, and for an id it has no text for, the German
// text applies. The wording at the moment an error is raised is the one it carries.
using ErrorTextSource = std::function<std::string(std::int32_t id)>;
// May be called while other threads raise errors. An empty source brings the German texts back.
void SetErrorTexts(ErrorTextSource source);
// The text of `id` from the source set last, else `german`.
std::string ErrorText(std::int32_t id, std::string_view german);
// The text with each "%s" replaced by the next of `values`; a value is never looked into.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values);

// The catalogue ids of the file errors.
inline constexpr std::int32_t kOpenErrorTextId = 1600;
inline constexpr std::int32_t kCreateErrorTextId = 1601;
inline constexpr std::int32_t kStreamReadErrorTextId = 1602;
inline constexpr std::int32_t kStreamWriteErrorTextId = 1603;
inline constexpr std::int32_t kOutOfMemoryErrorTextId = 1604;
inline constexpr std::int32_t kChangedMeanwhileErrorTextId = 1606;

std::string OpenErrorText(const std::string& path);    // "Datei <path> kann nicht geöffnet werden"
std::string CreateErrorText(const std::string& path);  // "Datei <path> kann nicht erstellt werden"
std::string OutOfMemoryErrorText(const std::string& path);
// "Datei <path> wurde inzwischen von einem anderen Programm geändert und bleibt, wie sie ist"
std::string ChangedMeanwhileErrorText(const std::string& path);

// A stream error's text, read where it is used: it converts to the text in the wording set at
// that moment, which stays valid as long as the program runs.
class StreamErrorText {
 public:
  constexpr StreamErrorText(std::int32_t id, const char* german) : id_(id), german_(german) {}
  operator const char*() const;
  friend bool operator==(const std::string& text, const StreamErrorText& error) {
    return text == static_cast<const char*>(error);
  }

 private:
  std::int32_t id_;
  const char* german_;
};

inline constexpr StreamErrorText kStreamReadError{kStreamReadErrorTextId, "Stream-Read-Fehler"};
inline constexpr StreamErrorText kStreamWriteError{kStreamWriteErrorTextId, "Stream-Write-Fehler"};

// Appends the separator unless the path already ends with it.
std::string WithSeparator(std::string path);
// Whether the path names its place from a root: "/" first, on Windows a drive's root ("C:\\")
// or a share ("\\\\server\\share").
bool IsAbsolutePath(const std::string& path);
// The part after the last separator.
std::string FileNameOf(const std::string& path);
// The part up to and including the last separator (empty when there is none).
std::string FolderOf(const std::string& path);

enum class EntryKind {
  File,    // a regular file
  Folder,  // a real folder (never a link to one)
  Other    // links, devices, sockets, pipes: what the program never takes or enters
};

struct FolderEntry {
  std::string name;
  EntryKind kind;
  bool hidden;  // the name begins with '.'
};

// How listing a folder went.
enum class Listing {
  Listed,
  Missing,    // the folder is gone or is no folder: there is nothing in it to miss
  Unreadable  // it may hold entries that cannot be seen: no permission, a path longer than the
              // system opens, a failing read
};

class ListedFolder;

// Lists a folder once, without "." and "..", in the order the file system gives. Types come from
// the listing itself; an entry is examined with lstat only where the listing does not tell.
// Anything but Listed leaves `entries` empty: a listing cut short by a failing read is no
// listing. Where `held` is given, a folder listed is also held open in it where the system can
// hold one (see ListedFolder).
Listing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries,
                          ListedFolder* held = nullptr);
// The same; false when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// Whether the system takes the path at all: shorter than PATH_MAX. A file or folder of a longer
// path can be reached only relative to a folder's descriptor, and no job opens files that way.
bool FitsPathLimit(const std::string& path);

// Wildcard match of a name against one or more masks separated by ';' ("*.jpg*;*.jpeg*"),
// without regard to ASCII case. '*' matches any run of characters, '?' exactly one byte.
bool MatchesMask(std::string_view name, std::string_view masks);

bool IsFile(const std::string& path);    // a regular file (a link is not followed)
bool IsFolder(const std::string& path);  // a real folder (a link is not followed)
// No write bit set. Refused for writing even to root, as the program treats such a file.
bool IsReadOnly(const std::string& path);

// Creates the folder with all missing parents. True when it exists afterwards.
bool CreateFolders(const std::string& path);
// Removes an empty folder. False when it is not empty, missing or cannot be removed.
bool RemoveFolder(const std::string& path);
// Creates an empty file when none exists; an existing file is not touched. Throws FileError with
// CreateErrorText when the file can neither be found nor created.
void EnsureFileExists(const std::string& path);

// Copies a file without ever replacing an existing target. The copy is written unnamed (or under
// a short temporary name where the file system cannot), flushed to the disk and only then given
// its name, so the name never shows a half-made copy. False on any failure; nothing is left.
bool CopyFileNoOverwrite(const std::string& from, const std::string& to);
// Lets the file's owner write it (a copy of a read-only file is read-only too).
bool AllowOwnerWrite(const std::string& path);
// Moves or renames a file without ever replacing an existing target; across file systems it
// copies exclusively, then removes the source. False on any failure.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

// A run of bytes of a file.
struct FileRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// What tells that a path still names the file that was read: the same file (device, inode), not
// written since (size, modification time), nor its owner or permissions changed (change time).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened for reading, closed when the object ends.
class ReadFile {
 public:
  // Throws FileError(OpenErrorText(path)) when the path is no regular file or cannot be opened.
  // A symbolic link is not followed, and a pipe or device in the file's place is refused without
  // waiting for it.
  explicit ReadFile(const std::string& path);
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  const std::string& Path() const { return path_; }
  std::int64_t Size() const { return identity_.size; }
  // What was opened, as it was when it was opened.
  const FileIdentity& Identity() const { return identity_; }
  // No write bit was set when the file was opened (see IsReadOnly), or the file was immutable or
  // append-only.
  bool ReadOnly() const { return readOnly_; }
  // Reads up to `count` bytes at `offset`; returns the number read (less only at the end of the
  // file). Throws FileError(kStreamReadError) when the read fails.
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
  // Reads exactly `count` bytes at `offset`, else throws FileError(kStreamReadError).
  void ReadExactlyAt(std::int64_t offset, void* buffer, std::size_t count) const;
  // Holds an exclusive advisory lock until the object ends: "opened without sharing". Throws
  // FileError(OpenErrorText(path)) when another process holds a lock on the file.
  void LockExclusive();
  // The same file opened once more, without the lock: it reads the same bytes even after the
  // path has been given a new content. Null when the system cannot open it again.
  std::unique_ptr<ReadFile> OpenAgain() const;
  // The same open file once more, sharing its lock. Null when the system refuses.
  std::unique_ptr<ReadFile> Duplicate() const;

 private:
  ReadFile(std::string path, int fd, const FileIdentity& identity, bool readOnly);
  friend class ReplacementBatch;
  friend class InPlaceFile;
  friend void ReplaceFileContent(const ReadFile&, const std::vector<FileRange>&);
  friend void ReplaceFileContent(const ReadFile&, const void*, std::size_t);

  std::string path_;
  int fd_ = -1;
  FileIdentity identity_;  // as the file was when opened
  bool readOnly_ = false;
};

// Replaces the whole content of an existing file in one atomic step: the new bytes go to an
// unnamed file in the same folder, are flushed to the disk and take the old file's place by
// rename, keeping its permissions. At every moment the path names either the whole old or the
// whole new content. Throws FileError(OpenErrorText(path)) when the file is read-only or locked by
// another process (nothing written), FileError(kStreamWriteError) when writing fails (the old file
// stays byte for byte; nothing is left of the new one), FileError(ChangedMeanwhileErrorText(path))
// when the path no longer names the file that was opened (see ReplacementBatch::Commit).
void ReplaceFileContent(const std::string& path, const void* data, std::size_t size);
// Writes a whole file: creates it when missing, else replaces its content as above.
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);
// The same for a file the caller has open and locked; the lock is kept.
void ReplaceFileContent(const ReadFile& original, const void* data, std::size_t size);
// The same with a new content made of runs of the file's own bytes, one after the other, which
// the kernel moves without bringing them into memory.
void ReplaceFileContent(const ReadFile& original, const std::vector<FileRange>& kept);

// When a batch's renames reach the disk: at their own commit, or with the next one.
enum class RenameFlush { Now, WithTheNextCommit };

enum class CommitOutcome {
  Placed,     // the new content has taken its old file's place, or a new file has its name
  LeftAlone,  // the path no longer named the file that was read (a new file's name was taken):
              // what is there now stays as it is, and the new content is gone
  Failed      // a flush or a rename failed; the commit throws FileError(kStreamWriteError)
};

struct CommittedFile {
  std::string path;
  CommitOutcome outcome;
};

class DescriptorCloser;

// Replacements of many files whose flush to the disk is paid once for all: each new content is
// written at once to an unnamed file in its file's folder, and Commit flushes them together
// before each takes its old file's place. Until then every file keeps its whole old content and
// its lock, and a program killed before the commit leaves no trace. Where a file system has no
// unnamed files, the new content waits under a short temporary name of the program's own
// pattern; the first batch that works in that folder again removes what a kill left of those.
//
// A commit replaces only the file that was read. Where the file system offers it, the new content
// is exchanged atomically with what the path holds, and exchanged back when that is not the file
// that was read (another program saved over it by rename, removed it, or put a link or a pipe in
// its place); elsewhere the path is compared with the file read just before a plain rename.
class ReplacementBatch {
 public:
  ReplacementBatch();
  // Whatever was staged and not committed is removed again; the old files stay.
  ~ReplacementBatch();
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;

  // Checks and writes like ReplaceFileContent, but does not flush or rename yet.
  void Stage(const ReadFile& original, const void* data, std::size_t size);
  void Stage(const ReadFile& original, const std::vector<FileRange>& kept);
  // A new file at `path` made of runs of `source`, writable by its owner, with the source's
  // times when asked: named at the commit, once its content is on the disk, and never in the
  // place of a file; until then the path shows nothing. False, with nothing left, when the name is
  // taken or the file cannot be created or written.
  bool StageNewFile(const ReadFile& source, const std::vector<FileRange>& kept,
                    const std::string& path, bool keepTimes);
  // The same with a content of its own, for a new file made from `source`: its permissions, not
  // its times.
  bool StageNewFile(const ReadFile& source, const void* data, std::size_t size,
                    const std::string& path);
  // Removes what a killed run left of the program's temporaries in the folder, the first time
  // the batch meets that folder.
  void TidyFolderOnce(const std::string& folder);
  // Whether the path is staged, or in a commit still running in the background.
  bool Holds(const std::string& path) const;
  std::size_t Count() const { return staged_.size(); }
  // The length of the new contents staged.
  std::int64_t StagedBytes() const;
  // Flushes the staged files, then puts each in its old file's place and flushes the renames, or
  // leaves that flush to the next commit's, which costs nothing more (the batch's end makes it at
  // the latest). Throws FileError(kStreamWriteError) when a flush fails (no old file is replaced
  // when the first one does) or a rename fails; a file left alone (see TakeOutcomes) is no error,
  // and the others are committed all the same. Waits first for a commit running in the background
  // and throws what that one failed with, dropping what was staged since.
  void Commit(RenameFlush renameFlush = RenameFlush::Now);
  // The same commit, with the flush of its renames left to the next, made by a thread of the
  // batch's own while the caller stages the next files. Until it is done, the files keep their
  // old content and their locks. Throws what the commit before failed with, as Commit does.
  void CommitInBackground();
  // Whether a commit runs in the background.
  bool CommitsInBackground() const { return backgroundCommit_.valid(); }
  // What the commits finished since the last call did with each file they held, in the order
  // the files were staged: also the files a failed commit dropped (Failed). A commit still
  // running in the background is not waited for.
  std::vector<CommittedFile> TakeOutcomes();

 private:
  struct Staged {
    std::string path;
    int content;            // the new content, unnamed until the commit
    std::string temporary;  // its name where the file system has no unnamed files
    int lock;  // shares the caller's open file, so its lock lasts until the rename; -1 for a new
               // file
    std::int64_t size;
    FileIdentity read;  // the file whose place it takes; unused for a new file
  };
  void Add(const ReadFile& original, const std::function<bool(int)>& write, std::int64_t size);
  // Waits for the commit running in the background, if any, and throws what it failed with.
  void AwaitBackgroundCommit();
  void TakeBackgroundOutcomes();
  // Gives a staged file its path: in its old file's place, or as a new file.
  static CommitOutcome Place(const Staged& staged);
  void CommitFiles(std::vector<Staged>& files, RenameFlush renameFlush,
                   std::vector<CommittedFile>& outcomes);
  // Removes the new contents, counting each file as Failed.
  static void Discard(std::vector<Staged>& files, std::vector<CommittedFile>& outcomes);

  std::vector<Staged> staged_;
  std::vector<CommittedFile> outcomes_;
  // Filled by the commit running in the background, taken over when it is waited for.
  std::shared_ptr<std::vector<CommittedFile>> backgroundOutcomes_;
  std::unique_ptr<DescriptorCloser> closer_;  // made at the first commit
  // Touched by the commit in the background while it runs, else by the caller's thread.
  std::vector<std::string> unflushedRenames_;
  std::future<void> backgroundCommit_;
  // The paths and temporary names of the files in the commit running in the background.
  std::unordered_set<std::string> inBackground_;
  std::unordered_set<std::string> tidied_;
};

// A file whose old content is overwritten in place and cut to the new length, rather than the
// file emptied first: on ext4 emptying a file makes the next close start writing it out, and the
// next emptying wait for that, which costs a disk access per use. Created when missing.
class InPlaceFile {
 public:
  // Throws FileError(CreateErrorText(path)) when the file can neither be opened nor created.
  explicit InPlaceFile(const std::string& path);
  ~InPlaceFile();
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  // Leaves exactly the runs of `source` in the file. Throws FileError(kStreamWriteError).
  void Hold(const ReadFile& source, const std::vector<FileRange>& runs);

 private:
  int fd_;
};

// The temporary names of the program's own: ".~mrv" and six letters or digits.
bool IsTemporaryName(std::string_view name);

// Test hooks. After `bytes` more bytes have been written by ReplaceFileContent, a batch and
// CopyFileNoOverwrite, every further write fails as on a full disk; a negative value (the
// default) switches the fault off. With unnamed files off, every new file is made as on a file
// system that has none; with the atomic exchange off, every replacement is made as on a file
// system that refuses it.
void SetWriteFaultAfterForTests(std::int64_t bytes);
void SetUnnamedFilesForTests(bool available);
void SetAtomicExchangeForTests(bool available);

// The roots a drive box offers: "/" and the mount points of real file systems, each ending
// with the separator, "/" first.
std::vector<std::string> FileSystemRoots();

// The user's text order without regard to case (locale collation, also in the C locale):
// negative, zero or positive like strcmp.
int CompareTextIgnoringCase(const std::string& a, const std::string& b);

}  // namespace platform
