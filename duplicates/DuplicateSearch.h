// The duplicate search run: sizes first, then byte comparison of the files that share a size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duplicates {

// How a run talks to its window. Every hook may be left as it is (it then does nothing).
struct DuplicateSearchHooks {
  std::function<void()> processEvents = [] {};                   // let the window handle its events
  std::function<bool()> cancelRequested = [] { return false; };  // the Abort flag
  std::function<void(int)> setFileCount = [](int) {};            // files collected
  std::function<void(int)> setCandidateCount = [](int) {};       // files sharing a size
  std::function<void()> countFound = [] {};                      // one more file found identical
  std::function<void(const std::string&)> appendResult = [](const std::string&) {};
  std::function<void()> clearResults = [] {};
  // Once after collecting, when the walk could not read some folders (see
  // app::CollectJpegTree): their files are not searched.
  std::function<void(const std::vector<std::string>&)> foldersNotRead =
      [](const std::vector<std::string>&) {};
};

struct SizedFile {
  std::string path;
  std::string sizeText;  // decimal size in bytes, "-1" when the file could not be sized
};
using FileTable = std::vector<SizedFile>;

// The size of the file in decimal, or "-1" when it cannot be opened: the size a run goes by.
// The run itself sizes each file with one lstat and opens it only to compare it.
std::string SizeText(const std::string& path);

// Sorts rows left..right (both included) by sizeText in ordinal byte order ("10" before "9",
// "-1" first). Not stable: the order of rows with equal texts is the quicksort's.
void SortBySizeText(FileTable& table, std::ptrdiff_t left, std::ptrdiff_t right);

// Searches the JPEG files of the whole tree below `folder` for identical contents and writes a
// block per set through hooks.appendResult: the base path, the paths found identical to it, and
// one empty line. Files that cannot be sized or opened are left out. A file that vanishes or
// cannot be read while the files are compared ends the run with platform::FileError
// (MissingFileError for a vanished one); the lines written so far stay. languageOffset chooses
// the language of that error text.
//
// The files of each size are read on `readers` threads (0: a default of a few) beside the
// calling thread, which alone calls the hooks: it lets the window process its events while it
// waits and honours Abort before each group of one size. Lines, counters and errors are the
// same for any number of readers, and the same as comparing each base with every other file of
// its group in turn.
//
// The run holds up to `heldFolders` of the folders it walks open (0: as many as a share of the
// limit of open files gives) and looks their files up in them by name; the files of the rest go
// by their whole paths, as do those of a folder moved away from its path before a step begins.
void SearchDuplicates(const std::string& folder, const DuplicateSearchHooks& hooks,
                      std::int32_t languageOffset, int readers = 0, std::size_t heldFolders = 0);

// The same search over the files of a work list instead of a tree, in its order.
void SearchDuplicatesAmong(std::vector<std::string> workList, const DuplicateSearchHooks& hooks,
                           std::int32_t languageOffset, int readers = 0);

}  // namespace duplicates
