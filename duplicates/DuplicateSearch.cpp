#include "duplicates/DuplicateSearch.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "app/WorkList.h"
#include "duplicates/ContentClasses.h"
#include "duplicates/OrderedWork.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"

namespace duplicates {

namespace {

constexpr const char* kUnsized = "-1";

// The rows whose size text equals that of a neighbour in the sorted table, leaving out the
// files that could not be sized: they cannot be compared, and two of them are no pair.
std::vector<std::size_t> CandidateRows(const FileTable& sorted) {
  std::vector<std::size_t> sized;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i].sizeText != kUnsized) sized.push_back(i);
  }
  const auto text = [&](std::size_t k) -> const std::string& { return sorted[sized[k]].sizeText; };
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < sized.size(); ++k) {
    const bool likePrevious = k > 0 && text(k) == text(k - 1);
    const bool likeNext = k + 1 < sized.size() && text(k) == text(k + 1);
    if (likePrevious || likeNext) rows.push_back(sized[k]);
  }
  return rows;
}

// The size of a regular file from one look at its entry; the file is opened only once it is a
// candidate.
std::string LinkSizeText(const std::string& path) {
  const std::optional<platform::FileStatus> status = platform::StatusOf(path);
  if (!status || status->kind != platform::EntryKind::File) return kUnsized;
  return std::to_string(status->size);
}

int DefaultReaders() {
  // A few readers keep the page cache and a solid-state disk busy; more gain nothing.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
}

using Group = std::vector<std::string>;

// The group list is kept in the user's text order, as the sorted list of the window keeps it;
// a path equal to others in that order goes after them.
void SortGroup(Group& group) {
  std::stable_sort(group.begin(), group.end(), [](const std::string& a, const std::string& b) {
    return platform::CompareTextIgnoringCase(a, b) < 0;
  });
}

// Rows are sized and opened on the readers in chunks of this many, so that the thread taking
// them in order waits once per chunk at most.
constexpr std::size_t kRowChunk = 64;

class DuplicateRun {
 public:
  DuplicateRun(const DuplicateSearchHooks& hooks, std::int32_t languageOffset, int readers)
      : hooks_(hooks),
        languageOffset_(languageOffset),
        readers_(readers > 0 ? readers : DefaultReaders()),
        interrupted_([this] {
          hooks_.processEvents();
          return hooks_.cancelRequested();
        }) {}

  void Search(std::vector<std::string> workList) {
    hooks_.setFileCount(static_cast<int>(workList.size()));
    if (!SizeFiles(std::move(workList))) return;
    if (!fileTable_.empty()) {
      SortBySizeText(fileTable_, 0, static_cast<std::ptrdiff_t>(fileTable_.size()) - 1);
    }
    if (!LeaveOutUnopenable()) return;
    // Each path is held once at any time: a tree of many files costs little memory.
    FileTable candidates;
    for (std::size_t row : CandidateRows(fileTable_)) {
      candidates.push_back(std::move(fileTable_[row]));
    }
    fileTable_ = FileTable();
    if (candidates.size() < 2) return;
    CompareCandidates(std::move(candidates));
  }

 private:
  // False when the user cancelled; the table is then left incomplete. The readers size the
  // files ahead; this thread takes each size in turn and lets the window process its events.
  bool SizeFiles(std::vector<std::string> workList) {
    fileTable_.reserve(workList.size());
    for (std::string& path : workList) fileTable_.push_back({std::move(path), kUnsized});
    workList = std::vector<std::string>();
    OrderedWork sizing(fileTable_.size(), kRowChunk, readers_,
                       [this](std::size_t i, const std::atomic<bool>&) {
                         fileTable_[i].sizeText = LinkSizeText(fileTable_[i].path);
                       });
    for (std::size_t i = 0; i < fileTable_.size(); ++i) {
      sizing.Wait(i, [] { return false; });
      hooks_.processEvents();
      if (hooks_.cancelRequested()) return false;
    }
    return true;
  }

  // A candidate that cannot be opened has no size, as when opening sizes the files. False
  // when the user cancelled meanwhile.
  bool LeaveOutUnopenable() {
    const std::vector<std::size_t> rows = CandidateRows(fileTable_);
    OrderedWork opening(rows.size(), kRowChunk, readers_,
                        [this, &rows](std::size_t i, const std::atomic<bool>&) {
                          SizedFile& row = fileTable_[rows[i]];
                          if (!CanOpenForReading(row.path)) row.sizeText = kUnsized;
                        });
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!opening.Wait(i, interrupted_)) return false;
    }
    return true;
  }

  // Each run of equal sizes is a group; the readers split the groups into classes of equal
  // content, and the results are written group by group in order, as they come in.
  void CompareCandidates(FileTable candidates) {
    hooks_.setCandidateCount(static_cast<int>(candidates.size()));
    hooks_.clearResults();
    std::vector<Group> groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i == 0 || candidates[i].sizeText != candidates[i - 1].sizeText) groups.emplace_back();
      groups.back().push_back(std::move(candidates[i].path));
    }
    candidates = FileTable();
    // The window shows the count, and an Abort meanwhile stops the run, before any reading.
    if (interrupted_()) return;
    std::vector<GroupClasses> classes(groups.size());
    OrderedWork reading(groups.size(), 1, readers_,
                        [this, &groups, &classes](std::size_t i, const std::atomic<bool>& stop) {
                          SortGroup(groups[i]);
                          classes[i] = SplitIntoClasses(groups[i], languageOffset_, stop);
                        });
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (interrupted_() || !reading.Wait(i, interrupted_)) return;
      WriteGroup(groups[i], classes[i]);
    }
  }

  // Writes what comparing the first member with every other one, from the last to the second,
  // then the next member left with the rest, and so on, gives: one block per class of two or
  // more, in the order of the classes' first members, each first member followed by the others
  // from the last to the second. That first pass meets every member, so an unreadable member
  // ends the run in it, after the matches of the first member that lie behind it.
  void WriteGroup(const Group& group, const GroupClasses& classes) {
    const std::size_t count = group.size();
    std::size_t failed = count;
    for (std::size_t m = count; m-- > 0 && failed == count;) {
      if (classes.errors[m]) failed = m;
    }
    if (failed != count) {
      if (failed > 0) WriteMatches(group, classes, 0, failed + 1);
      std::rethrow_exception(classes.errors[failed]);
    }
    std::vector<bool> written(count, false);
    for (std::size_t base = 0; base < count; ++base) {
      if (written[base]) continue;
      for (std::size_t m = base; m < count; ++m) {
        if (classes.classOf[m] == classes.classOf[base]) written[m] = true;
      }
      if (WriteMatches(group, classes, base, base + 1)) hooks_.appendResult("");
    }
  }

  // The members of the base's class from the last down to `first`, after the base; true when
  // there were any.
  bool WriteMatches(const Group& group, const GroupClasses& classes, std::size_t base,
                    std::size_t first) {
    bool matched = false;
    for (std::size_t m = group.size(); m-- > first;) {
      if (classes.classOf[m] != classes.classOf[base]) continue;
      hooks_.countFound();
      if (!matched) hooks_.appendResult(group[base]);
      hooks_.appendResult(group[m]);
      matched = true;
    }
    return matched;
  }

  const DuplicateSearchHooks& hooks_;
  std::int32_t languageOffset_;
  int readers_;
  // Lets the window process its events; true when the user cancelled.
  std::function<bool()> interrupted_;
  FileTable fileTable_;
};

}  // namespace

std::string SizeText(const std::string& path) {
  try {
    const platform::ReadFile file(path);
    return std::to_string(file.Size());
  } catch (const platform::FileError&) {
    return kUnsized;
  }
}

void SortBySizeText(FileTable& table, std::ptrdiff_t left, std::ptrdiff_t right) {
  // The smaller part goes to the recursion and the larger one round the loop, which keeps the
  // depth logarithmic; the two parts are disjoint, so the rows end where two calls put them.
  while (left < right) {
    const std::string pivot = table[(left + right) / 2].sizeText;
    std::ptrdiff_t i = left;
    std::ptrdiff_t j = right;
    do {
      while (table[i].sizeText < pivot) ++i;
      while (table[j].sizeText > pivot) --j;
      if (i <= j) {
        std::swap(table[i], table[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - left < right - i) {
      SortBySizeText(table, left, j);
      left = i;
    } else {
      SortBySizeText(table, i, right);
      right = j;
    }
  }
}

void SearchDuplicates(const std::string& folder, const DuplicateSearchHooks& hooks,
                      std::int32_t languageOffset, int readers) {
  std::vector<std::string> workList;
  std::vector<std::string> foldersNotRead;
  app::CollectJpegTree(platform::WithSeparator(folder), workList, &foldersNotRead);
  if (!foldersNotRead.empty()) hooks.foldersNotRead(foldersNotRead);
  SearchDuplicatesAmong(std::move(workList), hooks, languageOffset, readers);
}

void SearchDuplicatesAmong(std::vector<std::string> workList, const DuplicateSearchHooks& hooks,
                           std::int32_t languageOffset, int readers) {
  DuplicateRun(hooks, languageOffset, readers).Search(std::move(workList));
}

}  // namespace duplicates
