#include "duplicates/DuplicateSearch.h"

#include <algorithm>
#include <utility>

#include "app/WorkList.h"
#include "duplicates/FileCompare.h"
#include "platform/FileSystem.h"

namespace duplicates {

namespace {

// Rows whose size text equals that of a neighbour in the sorted table.
FileTable SelectCandidates(const FileTable& sorted) {
  FileTable candidates;
  const std::size_t count = sorted.size();
  for (std::size_t i = 0; i < count; ++i) {
    const bool likePrevious = i > 0 && sorted[i].sizeText == sorted[i - 1].sizeText;
    const bool likeNext = i + 1 < count && sorted[i].sizeText == sorted[i + 1].sizeText;
    if (likePrevious || likeNext) candidates.push_back(sorted[i]);
  }
  return candidates;
}

class DuplicateRun {
 public:
  DuplicateRun(const DuplicateSearchHooks& hooks, std::int32_t languageOffset)
      : hooks_(hooks), languageOffset_(languageOffset) {}

  void Search(const std::string& folder) {
    std::vector<std::string> workList;
    app::CollectJpegTree(platform::WithSeparator(folder), workList);
    hooks_.setFileCount(static_cast<int>(workList.size()));
    if (!SizeFiles(workList)) return;
    if (!fileTable_.empty()) {
      SortBySizeText(fileTable_, 0, static_cast<std::ptrdiff_t>(fileTable_.size()) - 1);
    }
    candidateTable_ = SelectCandidates(fileTable_);
    if (candidateTable_.size() < 2) return;
    CompareCandidates();
  }

 private:
  // False when the user cancelled; the table is then left incomplete.
  bool SizeFiles(const std::vector<std::string>& workList) {
    fileTable_.reserve(workList.size());
    for (const std::string& path : workList) {
      fileTable_.push_back({path, SizeText(path)});
      hooks_.processEvents();
      if (hooks_.cancelRequested()) return false;
    }
    return true;
  }

  // Gathers each run of equal sizes in the group list and compares it once the size changes or
  // the last candidate has joined it.
  void CompareCandidates() {
    hooks_.setCandidateCount(static_cast<int>(candidateTable_.size()));
    hooks_.clearResults();
    TFileCompare compare(languageOffset_);
    std::string previous = candidateTable_.front().sizeText;
    const std::size_t count = candidateTable_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (hooks_.cancelRequested()) return;
      const SizedFile& candidate = candidateTable_[i];
      if (candidate.sizeText == previous) {
        AddToGroup(candidate.path);
        if (i + 1 < count) continue;
      }
      CompareGroup(compare);
      groupList_.clear();
      previous = candidate.sizeText;
      AddToGroup(candidate.path);
    }
  }

  // The group list is kept in the user's text order, as the sorted list of the window keeps it;
  // a path equal to others in that order goes after them.
  void AddToGroup(const std::string& path) {
    const auto place = std::upper_bound(groupList_.begin(), groupList_.end(), path,
                                        [](const std::string& a, const std::string& b) {
                                          return platform::CompareTextIgnoringCase(a, b) < 0;
                                        });
    groupList_.insert(place, path);
  }

  // Compares the first path of the group with every other one, from the last to the second,
  // writes a block when some match, drops the base and the matches, and starts over with the
  // rest.
  void CompareGroup(TFileCompare& compare) {
    compare.BeginGroup();
    do {
      hooks_.processEvents();
      const std::string base = groupList_.front();
      bool matched = false;
      for (std::size_t j = groupList_.size() - 1; j >= 1; --j) {
        compare.SetFileName1(base);
        compare.SetFileName2(groupList_[j]);
        if (compare.Compare()) {
          hooks_.countFound();
          if (!matched) hooks_.appendResult(base);
          hooks_.appendResult(groupList_[j]);
          groupList_.erase(groupList_.begin() + j);
          matched = true;
        }
        hooks_.processEvents();
        if (hooks_.cancelRequested()) return;
      }
      groupList_.erase(groupList_.begin());
      if (matched) hooks_.appendResult("");
      if (hooks_.cancelRequested()) return;
    } while (groupList_.size() >= 2);
  }

  const DuplicateSearchHooks& hooks_;
  std::int32_t languageOffset_;
  FileTable fileTable_;
  FileTable candidateTable_;
  std::vector<std::string> groupList_;
};

}  // namespace

std::string SizeText(const std::string& path) {
  try {
    const platform::ReadFile file(path);
    return std::to_string(file.Size());
  } catch (const platform::FileError&) {
    return "-1";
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
                      std::int32_t languageOffset) {
  DuplicateRun(hooks, languageOffset).Search(folder);
}

}  // namespace duplicates
