// Sets of identical files among the files of a work list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "duplicates/DuplicateSearch.h"

namespace cli {

using DuplicateSet = std::vector<std::string>;  // the base file first

// The search of the duplicates engine over a work list of any files instead of one tree, its
// result lines read back into sets: the same sets in the same order as the engine gives for a
// tree whose walk yields this list. A file that vanishes or cannot be read ends the search with
// platform::FileError; `sets` then keeps the sets completed so far.
void FindDuplicateSets(const std::vector<std::string>& workList,
                       const duplicates::DuplicateSearchHooks& hooks, std::int32_t languageOffset,
                       std::vector<DuplicateSet>& sets);

// The engine's own search of a whole tree, its result lines read back into sets.
void FindDuplicateSetsInTree(const std::string& folder,
                             const duplicates::DuplicateSearchHooks& hooks,
                             std::int32_t languageOffset, std::vector<DuplicateSet>& sets);

// What the command line counts as a duplicate beyond equal bytes.
struct SetRules {
  bool zeroSize = false;   // empty files are duplicates of each other
  bool hardLinks = false;  // names of one file through hard links are duplicates
  bool hidden = false;     // files whose names begin with '.' take part
};

// Applies `rules` to the engine's sets and puts them in a stable order: the members of a set by
// name, the sets by their first member, which becomes the base. A set left with fewer than two
// members is dropped. Without hardLinks, of several names of one file only the first is kept.
void ApplySetRules(std::vector<DuplicateSet>& sets, const SetRules& rules);

// The size in bytes of each member of `set`, or -1 when it cannot be read any more.
std::int64_t SizeOfSet(const DuplicateSet& set);

}  // namespace cli
