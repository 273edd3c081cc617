// The files of one size group split into classes of equal content, every member read in step
// with the others, so that each byte of the group is read at most once.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace duplicates {

struct GroupClasses {
  // Per member, in the order given: the number of its class, the classes numbered in the order
  // of their first members, or -1 for a member that could not be opened or read.
  std::vector<int> classOf;
  // Per member: the error a comparison of it raises, set exactly where classOf is -1.
  std::vector<std::exception_ptr> errors;
};

// Splits the group: first by the size each file has when it is opened, then by its first and
// last bytes (the cheap key that tells most near-copies apart), then block by block through the
// rest. A member that cannot be opened gets the error the comparer gives it: MissingFileError
// when the path names no regular file, else the open error; one that fails to read gets the
// read error. Reading stops early, with an unfinished result, once `stop` is set.
GroupClasses SplitIntoClasses(const std::vector<std::string>& paths, std::int32_t languageOffset,
                              const std::atomic<bool>& stop);

// Whether the path names a regular file that can be opened for reading (not following a link,
// and without waiting on a pipe).
bool CanOpenForReading(const std::string& path);

}  // namespace duplicates
