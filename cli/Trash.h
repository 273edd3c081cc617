// Moving duplicate copies into the trash, each only after a last look that it still is one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/DuplicateSets.h"

namespace cli {

// Moves one file into the user's trash; false with a reason in `error` when it cannot. Called
// from several threads at once.
using TrashFunction = std::function<bool(const std::string& path, std::string* error)>;

// The desktop's trash, as the window uses it.
TrashFunction SystemTrash();

struct TrashOutcome {
  std::vector<std::string> trashed;
  std::vector<std::string> kept;  // one message per copy left in place, naming it
};

// Every file but the base of each set goes into the trash when it is, at this moment, still a
// regular file byte for byte equal to its base and not the base itself under another name.
TrashOutcome TrashCopies(const std::vector<DuplicateSet>& sets, const TrashFunction& trash,
                         std::int32_t languageOffset);

}  // namespace cli
