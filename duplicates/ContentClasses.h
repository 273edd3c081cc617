// The files of one size group split into classes of equal content, every member read in step
// with the others, so that each byte of the group is read at most once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "platform/ListedFile.h"

namespace duplicates {

constexpr std::uint32_t kNoFolder = UINT32_MAX;

// A file of a size group as the listing's lstat found it: a regular file of `size` bytes. The
// path is held by the caller for as long as the group is read.
struct GroupMember {
  const char* path = "";
  std::int64_t size = 0;
  // Files made one after the other lie near each other on the disk, and so do their inodes:
  // where the disk tells nothing better, the files are read in this order.
  std::uint64_t inode = 0;
  // The number of the folder held open that the file is looked up in by its name, or kNoFolder
  // where it goes by its whole path.
  std::uint32_t folder = kNoFolder;
};

struct GroupClasses {
  // Per member, in the order given: the number of its class, the classes numbered in the order
  // of their first members, or -1 for a member that could not be opened or read.
  std::vector<int> classOf;
  // Per member: the error a comparison of it raises. A member with class -1 and no error was
  // refused to this process when it was first opened: it is no candidate, as a file that
  // cannot be opened when it is sized.
  std::vector<std::exception_ptr> errors;
};

// Splits the group: first by its first and last bytes (the cheap key that tells most
// near-copies apart), then block by block through the rest. Each member is opened once where
// no more than `keptOpen` of them are; a larger group has its members opened for each read.
// A member that cannot be opened or read gets the error the comparer gives it: MissingFileError
// when the path names no regular file any more, else the open or read error. A member whose
// size is no longer the listed one is a class of its own, as the comparer finds it unequal to
// every other. Reading stops early, with an unfinished result, once `stop` is set. `folders` are
// the folders the members' numbers name.
GroupClasses SplitIntoClasses(std::span<const GroupMember> members, std::int32_t languageOffset,
                              std::size_t keptOpen, const std::atomic<bool>& stop,
                              std::span<const platform::ListedFolder> folders = {});

// How many files each of `readers` threads may keep open under the process's descriptor limit
// as it stands, leaving half of it to the rest of the program.
std::size_t KeptOpenPerReader(int readers);

}  // namespace duplicates
