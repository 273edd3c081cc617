#include "duplicates/DuplicateSearch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "app/WorkList.h"
#include "duplicates/ContentClasses.h"
#include "duplicates/OrderedWork.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/ListedFile.h"
#include "platform/Processors.h"

namespace duplicates {

namespace {

constexpr const char* kUnsized = "-1";
constexpr std::int64_t kNoSize = -1;

// The paths of a run one after the other in large blocks, each ending with a NUL so that it can
// be handed to the system as it is: a tree of a million files costs the bytes of its names and
// little more. A path keeps its place until the store ends.
class PathStore {
 public:
  const char* Add(std::string_view path) {
    const std::size_t room = path.size() + 1;
    char* at = nullptr;
    if (room > kBlock) {
      at = blocks_.emplace_back(std::make_unique<char[]>(room)).get();
    } else {
      // Where the paths come from a work list, blocks below the size the heap maps on its own
      // take up the room of its strings, which are given back as they are stored.
      if (kBlock - used_ < room) {
        blocks_.push_back(std::make_unique<char[]>(kBlock));
        current_ = blocks_.back().get();
        used_ = 0;
      }
      at = current_ + used_;
      used_ += room;
    }
    std::memcpy(at, path.data(), path.size());
    at[path.size()] = '\0';
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* current_ = nullptr;
  std::size_t used_ = kBlock;
};

// Sizes a listed file with one look at its entry: a regular file this process may read, else no
// size (a file that cannot be opened is not sized either). The file is opened only when it is
// compared.
void SizeMember(GroupMember& member, const platform::ReadPermission& permission,
                const platform::ListedFolder* listedIn) {
  const std::optional<platform::ListedSize> listed =
      platform::ReadableFileSize(member.path, permission, listedIn);
  if (!listed) return;
  member.size = listed->size;
  member.inode = listed->inode;
}

// The ordinal order of the sizes written in decimal: "10" before "9".
bool SizeTextBefore(std::int64_t a, std::int64_t b) {
  char left[24];
  char right[24];
  const std::string_view leftText(left, std::to_chars(left, left + sizeof left, a).ptr - left);
  const std::string_view rightText(right,
                                   std::to_chars(right, right + sizeof right, b).ptr - right);
  return leftText < rightText;
}

// How many folders a run holds open to look their files up in: a quarter of the limit of open
// files, as the readers keep half of it open (KeptOpenPerReader) and the rest of the program needs
// room too.
std::size_t DefaultHeldFolders() {
  const std::size_t allowed = platform::OpenFilesAllowed();
  return allowed == 0 ? 4096 : allowed / 4;
}

int DefaultReaders() {
  // Eight readers, where the run may use that many processors, find the small files of a warm
  // tree a third sooner than four, and keep a solid-state disk's queue fuller on a cold one.
  return std::clamp(platform::UsableProcessors(), 1, 8);
}

// The group list is kept in the user's text order, as the sorted list of the window keeps it;
// a path equal to others in that order goes after them.
void SortGroup(std::span<GroupMember> group) {
  // The order compares strings; the lengths of the paths are taken once, and the two strings
  // are reused, so that a comparison neither measures a path nor allocates.
  thread_local std::vector<std::size_t> lengths;
  thread_local std::vector<std::size_t> order;
  thread_local std::vector<GroupMember> sorted;
  thread_local std::string left;
  thread_local std::string right;
  lengths.resize(group.size());
  for (std::size_t i = 0; i < group.size(); ++i) lengths[i] = std::strlen(group[i].path);
  order.resize(group.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [group](std::size_t a, std::size_t b) {
    left.assign(group[a].path, lengths[a]);
    right.assign(group[b].path, lengths[b]);
    return platform::CompareTextIgnoringCase(left, right) < 0;
  });
  sorted.clear();
  for (std::size_t i : order) sorted.push_back(group[i]);
  std::copy(sorted.begin(), sorted.end(), group.begin());
}

// Rows are sized on the readers in chunks of this many, so that the thread taking them in
// order waits once per chunk at most: on a tree of small files a switch of threads every few
// dozen files costs more than the waiting saves.
constexpr std::size_t kRowChunk = 512;

constexpr std::size_t kGroupsPerWake = 64;

// The members of a group that take part in it, by their places in the group.
using Members = std::vector<std::size_t>;

class DuplicateRun {
 public:
  DuplicateRun(const DuplicateSearchHooks& hooks, std::int32_t languageOffset, int readers,
               std::size_t heldFolders)
      : hooks_(hooks),
        languageOffset_(languageOffset),
        readers_(readers > 0 ? readers : DefaultReaders()),
        heldFolders_(
            std::min<std::size_t>(heldFolders > 0 ? heldFolders : DefaultHeldFolders(), kNoFolder)),
        interrupted_([this] {
          hooks_.processEvents();
          return hooks_.cancelRequested();
        }) {}

  void SearchTree(const std::string& folder) {
    std::vector<std::string> foldersNotRead;
    CollectTree(folder, foldersNotRead);
    if (!foldersNotRead.empty()) hooks_.foldersNotRead(foldersNotRead);
    Search();
  }

  void SearchAmong(std::vector<std::string> workList) {
    StorePaths(workList);
    workList = std::vector<std::string>();
    Search();
  }

 private:
  // The rows of one size, in the order the run goes through the sizes.
  struct Group {
    std::size_t begin;
    std::size_t end;
  };

  void Search() {
    hooks_.setFileCount(static_cast<int>(rows_.size()));
    LetGoOfMovedFolders();
    if (!SizeFiles()) return;
    const std::vector<Group> groups = SizeGroups();
    std::size_t candidates = 0;
    for (const Group& group : groups) candidates += group.end - group.begin;
    if (candidates < 2) return;
    CompareGroups(groups, candidates);
  }

  // The walk hands each path straight to the store, so that no file of the tree costs a string
  // of its own: the "*.jpg" rows, then the "*.jpeg" rows, as the work list has them.
  void CollectTree(const std::string& folder, std::vector<std::string>& foldersNotRead) {
    std::vector<GroupMember> jpeg;
    app::WalkFiles(
        platform::WithSeparator(folder), app::JpegMasks(),
        {.intoSubfolders = true, .intoHiddenFolders = false, .foldersNotRead = &foldersNotRead},
        [this, &jpeg](std::string_view path, std::size_t mask) {
          (mask == 0 ? rows_ : jpeg).push_back({paths_.Add(path), kNoSize, 0, ListingFolder()});
        },
        [this] { return HoldNextFolder(); });
    rows_.insert(rows_.end(), jpeg.begin(), jpeg.end());
  }

  // Where the walk is to hold the folder it lists next, until the budget is spent; the folders
  // past it go by their paths.
  platform::ListedFolder* HoldNextFolder() {
    listing_ = kNoFolder;
    // A folder that could not be held gives its place to the next.
    if (!folders_.empty() && !folders_.back().IsOpen()) folders_.pop_back();
    if (folders_.size() >= heldFolders_) return nullptr;
    listing_ = static_cast<std::uint32_t>(folders_.size());
    return &folders_.emplace_back();
  }

  // The number of the folder whose files the walk tells, where it is held.
  std::uint32_t ListingFolder() const {
    return listing_ != kNoFolder && folders_[listing_].IsOpen() ? listing_ : kNoFolder;
  }

  const platform::ListedFolder* FolderOf(const GroupMember& member) const {
    return member.folder == kNoFolder ? nullptr : &folders_[member.folder];
  }

  // A folder renamed, or put in another's place, since the walk listed it no longer holds the
  // files its paths name: its files go by their paths again, so that every file sized or
  // compared is the one its path names as each step begins.
  void LetGoOfMovedFolders() {
    for (platform::ListedFolder& folder : folders_) {
      if (folder.IsOpen() && !folder.StillAtItsPath()) folder.Close();
    }
  }

  // False when the user cancelled; the table is then left incomplete. The readers size the
  // files ahead; this thread takes each size in turn and lets the window process its events.
  bool SizeFiles() {
    OrderedWork sizing(rows_.size(), kRowChunk, readers_,
                       [this](std::size_t i, const std::atomic<bool>&) {
                         SizeMember(rows_[i], permission_, FolderOf(rows_[i]));
                       });
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      // A chunk on a slow disk takes long: the window is looked after meanwhile.
      if (!sizing.Wait(i, interrupted_)) return false;
      hooks_.processEvents();
      if (hooks_.cancelRequested()) return false;
    }
    return true;
  }

  // Moves the paths into the store, giving each string back once it is stored. They are taken
  // in the order they lie in memory, so that the room given back is in one piece where the
  // store's next block goes, and the paths never take their room twice.
  void StorePaths(std::vector<std::string>& workList) {
    std::vector<std::uint32_t> byPlace(workList.size());
    std::iota(byPlace.begin(), byPlace.end(), std::uint32_t{0});
    std::sort(byPlace.begin(), byPlace.end(), [&workList](std::uint32_t a, std::uint32_t b) {
      return std::less<const char*>()(workList[a].data(), workList[b].data());
    });
    rows_.resize(workList.size(), GroupMember{"", kNoSize, 0});
    for (std::uint32_t i : byPlace) {
      rows_[i].path = paths_.Add(workList[i]);
      std::string().swap(workList[i]);
    }
  }

  // The runs of two or more sized files of one size, in the ordinal order of the sizes in
  // decimal, which is the order the text table of the sizes gives them. The files that could
  // not be sized are no candidates, and two of them are no pair.
  std::vector<Group> SizeGroups() {
    std::erase_if(rows_, [](const GroupMember& row) { return row.size == kNoSize; });
    std::sort(rows_.begin(), rows_.end(),
              [](const GroupMember& a, const GroupMember& b) { return a.size < b.size; });
    std::vector<Group> groups;
    for (std::size_t begin = 0; begin < rows_.size();) {
      std::size_t end = begin + 1;
      while (end < rows_.size() && rows_[end].size == rows_[begin].size) ++end;
      if (end - begin >= 2) groups.push_back({begin, end});
      begin = end;
    }
    std::sort(groups.begin(), groups.end(), [this](const Group& a, const Group& b) {
      return SizeTextBefore(rows_[a.begin].size, rows_[b.begin].size);
    });
    return groups;
  }

  // The most files the readers hold open at once: each its largest group, where it is kept open.
  std::size_t OpenAtOnce(const std::vector<Group>& groups, std::size_t keptOpen) const {
    std::size_t largest = 0;
    for (const Group& group : groups) largest = std::max(largest, group.end - group.begin);
    return static_cast<std::size_t>(readers_) * (largest <= keptOpen ? largest : 0);
  }

  std::span<GroupMember> RowsOf(const Group& group) {
    return std::span<GroupMember>(rows_).subspan(group.begin, group.end - group.begin);
  }

  // The readers split the groups into classes of equal content, and the results are written
  // group by group in order, as they come in.
  void CompareGroups(const std::vector<Group>& groups, std::size_t candidates) {
    hooks_.setCandidateCount(static_cast<int>(candidates));
    hooks_.clearResults();
    // The window shows the count, and an Abort meanwhile stops the run, before any reading.
    if (interrupted_()) return;
    LetGoOfMovedFolders();
    const std::size_t keptOpen = KeptOpenPerReader(readers_);
    platform::ReserveOpenFiles(OpenAtOnce(groups, keptOpen));
    std::vector<GroupClasses> classes(groups.size());
    OrderedWork reading(
        groups.size(), 1, readers_, [&](std::size_t i, const std::atomic<bool>& stop) {
          const std::span<GroupMember> group = RowsOf(groups[i]);
          SortGroup(group);
          classes[i] = SplitIntoClasses(group, languageOffset_, keptOpen, stop, folders_);
        });
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // Where this thread is faster than the readers, waking it for each group would cost a
      // switch of threads per group: it waits for a few groups at a time.
      const std::size_t ahead = std::min(i + kGroupsPerWake, groups.size()) - 1;
      if (i % kGroupsPerWake == 0 && !reading.AwaitRun(ahead, interrupted_)) return;
      if (interrupted_() || !reading.Wait(i, interrupted_)) return;
      const Members members = TakingPart(classes[i], candidates);
      WriteGroup(RowsOf(groups[i]), members, classes[i]);
      classes[i] = GroupClasses();
    }
  }

  // The members that were not refused when they were first opened. Refused ones are no
  // candidates, nor is a member they leave alone in its group: the count shown is set right.
  Members TakingPart(const GroupClasses& classes, std::size_t& candidates) {
    Members members;
    for (std::size_t m = 0; m < classes.classOf.size(); ++m) {
      if (classes.classOf[m] >= 0 || classes.errors[m]) members.push_back(m);
    }
    std::size_t leftOut = classes.classOf.size() - members.size();
    if (leftOut == 0) return members;
    if (members.size() < 2) {
      leftOut += members.size();
      members.clear();
    }
    candidates -= leftOut;
    hooks_.setCandidateCount(static_cast<int>(candidates));
    return members;
  }

  // Writes what comparing the first member with every other one, from the last to the second,
  // then the next member left with the rest, and so on, gives: one block per class of two or
  // more, in the order of the classes' first members, each first member followed by the others
  // from the last to the second. That first pass meets every member, so an unreadable member
  // ends the run in it, after the matches of the first member that lie behind it; an unreadable
  // first member ends it at the first comparison.
  void WriteGroup(std::span<const GroupMember> group, const Members& members,
                  const GroupClasses& classes) {
    const std::size_t count = members.size();
    if (count > 0 && classes.errors[members.front()]) {
      std::rethrow_exception(classes.errors[members.front()]);
    }
    std::size_t failed = count;
    for (std::size_t k = count; k-- > 0 && failed == count;) {
      if (classes.errors[members[k]]) failed = k;
    }
    if (failed != count) {
      if (failed > 0) WriteMatches(group, members, classes, 0, failed + 1);
      std::rethrow_exception(classes.errors[members[failed]]);
    }
    std::vector<bool> written(count, false);
    for (std::size_t base = 0; base < count; ++base) {
      if (written[base]) continue;
      for (std::size_t k = base; k < count; ++k) {
        if (classes.classOf[members[k]] == classes.classOf[members[base]]) written[k] = true;
      }
      if (WriteMatches(group, members, classes, base, base + 1)) hooks_.appendResult("");
    }
  }

  // The members of the base's class from the last down to `first`, after the base; true when
  // there were any.
  bool WriteMatches(std::span<const GroupMember> group, const Members& members,
                    const GroupClasses& classes, std::size_t base, std::size_t first) {
    const int baseClass = classes.classOf[members[base]];
    bool matched = false;
    for (std::size_t k = members.size(); k-- > first;) {
      if (classes.classOf[members[k]] != baseClass) continue;
      hooks_.countFound();
      if (!matched) hooks_.appendResult(group[members[base]].path);
      hooks_.appendResult(group[members[k]].path);
      matched = true;
    }
    return matched;
  }

  // Raised for the whole run: the folders are held open from the walk on.
  const platform::RaisedOpenFileLimit openFileLimit_;
  const DuplicateSearchHooks& hooks_;
  std::int32_t languageOffset_;
  int readers_;
  std::size_t heldFolders_;
  // Lets the window process its events; true when the user cancelled.
  std::function<bool()> interrupted_;
  const platform::ReadPermission permission_ = platform::ReadPermission::OfThisProcess();
  PathStore paths_;
  std::vector<platform::ListedFolder> folders_;  // closed with the run
  std::uint32_t listing_ = kNoFolder;            // the folder the walk lists, where it is held
  std::vector<GroupMember> rows_;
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
                      std::int32_t languageOffset, int readers, std::size_t heldFolders) {
  DuplicateRun(hooks, languageOffset, readers, heldFolders).SearchTree(folder);
}

void SearchDuplicatesAmong(std::vector<std::string> workList, const DuplicateSearchHooks& hooks,
                           std::int32_t languageOffset, int readers) {
  DuplicateRun(hooks, languageOffset, readers, 0).SearchAmong(std::move(workList));
}

}  // namespace duplicates
