// The files a listing found, as the duplicate search reads them: one look at each entry to size
// it, one opening to read it, and no look at the file in between, so that a tree of a million
// files costs two calls of the system for each; both look the file up by its name in its folder,
// held open since its listing, where the system allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ListedSize {
  std::int64_t size;
  // Files made one after the other lie near each other on the disk, and so do their numbers.
  std::uint64_t inode;
};

// Whether a process may open a file for reading, told from the owner, group and mode bits of the
// file's entry without opening it: root reads every file, anyone else by the owner's, the
// group's or the others' bits, whichever class it falls in. Windows goes by access lists, which
// only an opening meets: there every process reads as root.
class ReadPermission {
 public:
  // The identity this process has now.
  static ReadPermission OfThisProcess();
  ReadPermission(std::uint32_t user, std::vector<std::uint32_t> groups);
  bool Allows(std::uint32_t owner, std::uint32_t group, std::uint32_t mode) const;

 private:
  std::uint32_t user_;
  std::vector<std::uint32_t> groups_;  // the effective group and the supplementary ones
};

// A folder a listing held open for the length of a run, so that the files listed in it are looked
// up by their names in it, one component each, and not again by their whole paths. Windows opens
// files by path only: there no folder is ever held, and its files go by their paths. Closed when
// it goes.
class ListedFolder {
 public:
  ListedFolder() = default;
  ~ListedFolder() { Close(); }
  ListedFolder(ListedFolder&& other) noexcept;
  ListedFolder& operator=(ListedFolder&& other) noexcept;
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;

  // Holds a descriptor of its own of the open folder `handle` listed at `path` (which ends with
  // the separator); false where it cannot.
  bool Hold(std::intptr_t handle, const std::string& path);
  bool IsOpen() const { return handle_ != kClosed; }
  void Close();
  // Whether the path it was listed at still names this folder: one renamed or put in another's
  // place since then no longer holds what the paths of its files name.
  bool StillAtItsPath() const;

  std::intptr_t Handle() const { return handle_; }
  // Where the name of a file listed in it starts in the file's path.
  std::size_t NameAt() const { return path_.size(); }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::string path_;
};

// The size of the regular file at `path` (a link is not followed) where `permission` may read it;
// nothing for any other entry. A file listed in a folder held open is looked up by its name there.
std::optional<ListedSize> ReadableFileSize(const char* path, const ReadPermission& permission,
                                           const ListedFolder* listedIn = nullptr);

// A file opened for reading without a look at what it is: a folder or pipe put in its place
// fails the first read, a file grown or cut meanwhile shows at its listed end. Closed when it
// goes.
class ListedFile {
 public:
  enum class Opening { Opened, Denied, Failed };

  ListedFile() = default;
  ~ListedFile() { Close(); }
  ListedFile(ListedFile&& other) noexcept;
  ListedFile& operator=(ListedFile&& other) noexcept;
  ListedFile(const ListedFile&) = delete;
  ListedFile& operator=(const ListedFile&) = delete;

  // Denied where the system refuses this process the file, Failed for any other failure. A file
  // listed in a folder held open is looked up by its name there.
  Opening Open(const char* path, const ListedFolder* listedIn = nullptr);
  bool IsOpen() const { return handle_ != kClosed; }
  void Close();

  // One read of up to `count` bytes at `offset`: the number read (0 at the end of the file), -1
  // when the read fails. A regular file reads short only at its end.
  std::int64_t ReadSomeAt(std::int64_t offset, void* to, std::size_t count) const;
  // Where the file's first bytes lie on the disk, or `otherwise` where the system cannot tell.
  std::uint64_t FirstExtent(std::uint64_t otherwise) const;
  // Lets the system fetch the bytes ahead of their reading; a hint that may go unheeded.
  void Announce(std::int64_t offset, std::int64_t length) const;
  // Whether the `count` bytes at `offset` are in memory already, told by reading them into `to`
  // without waiting for the disk; false also where the system cannot tell.
  bool InMemory(std::int64_t offset, void* to, std::size_t count) const;

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

// Raises the process's limit of open files to the highest it may have while it lives, and gives
// the old one back at its end, so that programs started later do not inherit the high one.
// Nothing to do where the system sets no such limit.
class RaisedOpenFileLimit {
 public:
  RaisedOpenFileLimit();
  ~RaisedOpenFileLimit();
  RaisedOpenFileLimit(const RaisedOpenFileLimit&) = delete;
  RaisedOpenFileLimit& operator=(const RaisedOpenFileLimit&) = delete;

 private:
  bool raised_ = false;
  std::uint64_t previous_ = 0;
};

// Makes room for `count` more open files in one step. The system grows its table of a process's
// open files by doublings as they are opened, and while the process has threads each growth
// waits until every processor has passed a quiet point: a group of thousands of files held open
// would wait for that a dozen times.
void ReserveOpenFiles(std::size_t count);

}  // namespace platform
