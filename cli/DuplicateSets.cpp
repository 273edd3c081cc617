#include "cli/DuplicateSets.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "duplicates/OrderedWork.h"
#include "platform/FileStatus.h"

namespace cli {
namespace {

// The hooks with the engine's result lines read back into sets: paths, then an empty line.
duplicates::DuplicateSearchHooks ReadingSets(const duplicates::DuplicateSearchHooks& hooks,
                                             DuplicateSet& open, std::vector<DuplicateSet>& sets) {
  duplicates::DuplicateSearchHooks reading = hooks;
  reading.appendResult = [&open, &sets](const std::string& line) {
    if (!line.empty()) {
      open.push_back(line);
      return;
    }
    sets.push_back(std::move(open));
    open.clear();
  };
  reading.clearResults = [&open, &sets] {
    open.clear();
    sets.clear();
  };
  return reading;
}

bool IsHiddenFile(const std::string& path) {
  const std::size_t slash = path.rfind(platform::kSeparator);
  return path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0;
}

// Drops hidden files unless they take part, and all but the first name of one file unless hard
// links count; `set` is sorted by name. Returns the size of the files where it looked, else -1.
std::int64_t KeepMembers(DuplicateSet& set, const SetRules& rules) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::int64_t size = -1;
  std::erase_if(set, [&](const std::string& path) {
    if (!rules.hidden && IsHiddenFile(path)) return true;
    if (rules.hardLinks) return false;
    const std::optional<platform::FileStatus> status = platform::StatusOf(path);
    if (!status) return false;
    size = status->size;
    const std::pair<std::uint64_t, std::uint64_t> identity{status->device, status->inode};
    if (std::find(seen.begin(), seen.end(), identity) != seen.end()) return true;
    seen.push_back(identity);
    return false;
  });
  return size;
}

}  // namespace

void ApplySetRules(std::vector<DuplicateSet>& sets, const SetRules& rules) {
  // Telling hard links apart takes a look at every member; a few threads share the sets.
  constexpr std::size_t kSetsPerJob = 64;
  constexpr int kThreads = 4;
  duplicates::OrderedWork applying(
      sets.size(), kSetsPerJob, kThreads, [&](std::size_t i, const std::atomic<bool>&) {
        DuplicateSet& set = sets[i];
        std::sort(set.begin(), set.end());
        const std::int64_t size = KeepMembers(set, rules);
        if (!rules.zeroSize && set.size() >= 2 && (size >= 0 ? size : SizeOfSet(set)) == 0)
          set.clear();
      });
  applying.WaitForAll();
  std::erase_if(sets, [](const DuplicateSet& set) { return set.size() < 2; });
  std::sort(sets.begin(), sets.end(),
            [](const DuplicateSet& a, const DuplicateSet& b) { return a.front() < b.front(); });
}

std::int64_t SizeOfSet(const DuplicateSet& set) {
  const std::optional<platform::FileStatus> status =
      set.empty() ? std::nullopt : platform::StatusOf(set.front());
  return status ? status->size : -1;
}

void FindDuplicateSets(const std::vector<std::string>& workList,
                       const duplicates::DuplicateSearchHooks& hooks, std::int32_t languageOffset,
                       std::vector<DuplicateSet>& sets) {
  DuplicateSet open;
  duplicates::SearchDuplicatesAmong(workList, ReadingSets(hooks, open, sets), languageOffset);
}

void FindDuplicateSetsInTree(const std::string& folder,
                             const duplicates::DuplicateSearchHooks& hooks,
                             std::int32_t languageOffset, std::vector<DuplicateSet>& sets) {
  DuplicateSet open;
  duplicates::SearchDuplicates(folder, ReadingSets(hooks, open, sets), languageOffset);
}

}  // namespace cli
