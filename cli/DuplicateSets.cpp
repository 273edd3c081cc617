#include "cli/DuplicateSets.h"

#include <algorithm>

#include "duplicates/FileCompare.h"
#include "platform/FileSystem.h"

namespace cli {
namespace {

using duplicates::FileTable;

FileTable SizedCandidates(const std::vector<std::string>& workList,
                          const duplicates::DuplicateSearchHooks& hooks) {
  FileTable table;
  table.reserve(workList.size());
  for (const std::string& path : workList) {
    table.push_back({path, duplicates::SizeText(path)});
    hooks.processEvents();
  }
  if (!table.empty())
    duplicates::SortBySizeText(table, 0, static_cast<std::ptrdiff_t>(table.size()) - 1);
  FileTable candidates;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const bool likePrevious = i > 0 && table[i].sizeText == table[i - 1].sizeText;
    const bool likeNext = i + 1 < table.size() && table[i].sizeText == table[i + 1].sizeText;
    if (likePrevious || likeNext) candidates.push_back(table[i]);
  }
  return candidates;
}

// One size group in the user's text order, as the window's sorted group list holds it.
std::vector<std::string> SortedGroup(FileTable::const_iterator begin,
                                     FileTable::const_iterator end) {
  std::vector<std::string> group;
  for (auto it = begin; it != end; ++it) group.push_back(it->path);
  std::stable_sort(group.begin(), group.end(), [](const std::string& a, const std::string& b) {
    return platform::CompareTextIgnoringCase(a, b) < 0;
  });
  return group;
}

// The base against every other member from the last to the second; the base and its matches
// leave the group, and the rest starts over.
void CompareGroup(std::vector<std::string> group, duplicates::TFileCompare& compare,
                  const duplicates::DuplicateSearchHooks& hooks, std::vector<DuplicateSet>& sets) {
  compare.BeginGroup();
  while (group.size() >= 2) {
    hooks.processEvents();
    DuplicateSet set{group.front()};
    for (std::size_t j = group.size() - 1; j >= 1; --j) {
      compare.SetFileName1(set.front());
      compare.SetFileName2(group[j]);
      if (compare.Compare()) {
        hooks.countFound();
        set.push_back(group[j]);
        group.erase(group.begin() + static_cast<std::ptrdiff_t>(j));
      }
      hooks.processEvents();
    }
    group.erase(group.begin());
    if (set.size() > 1) sets.push_back(std::move(set));
  }
}

}  // namespace

void FindDuplicateSets(const std::vector<std::string>& workList,
                       const duplicates::DuplicateSearchHooks& hooks, std::int32_t languageOffset,
                       std::vector<DuplicateSet>& sets) {
  hooks.setFileCount(static_cast<int>(workList.size()));
  const FileTable candidates = SizedCandidates(workList, hooks);
  if (candidates.size() < 2) return;
  hooks.setCandidateCount(static_cast<int>(candidates.size()));
  duplicates::TFileCompare compare(languageOffset);
  for (auto begin = candidates.begin(); begin != candidates.end();) {
    const auto end = std::find_if(begin, candidates.end(), [&begin](const auto& row) {
      return row.sizeText != begin->sizeText;
    });
    CompareGroup(SortedGroup(begin, end), compare, hooks, sets);
    begin = end;
  }
}

void FindDuplicateSetsInTree(const std::string& folder,
                             const duplicates::DuplicateSearchHooks& hooks,
                             std::int32_t languageOffset, std::vector<DuplicateSet>& sets) {
  duplicates::DuplicateSearchHooks reading = hooks;
  DuplicateSet open;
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
  duplicates::SearchDuplicates(folder, reading, languageOffset);
}

}  // namespace cli
