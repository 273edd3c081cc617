#include "cli/DuplicateSets.h"

#include <utility>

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

}  // namespace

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
