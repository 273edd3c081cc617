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

}  // namespace cli
