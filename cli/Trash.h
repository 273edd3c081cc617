// Moving the copies of duplicate sets into the trash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/DuplicateSets.h"
#include "duplicates/CopyTrash.h"

namespace cli {

using duplicates::SystemTrash;
using duplicates::TrashFunction;

struct TrashOutcome {
  std::vector<std::string> trashed;
  std::vector<std::string> kept;  // one message per copy left in place, naming it
};

// Every file but the base of each set goes, as the result page lets it go: see
// duplicates::TrashCopies.
TrashOutcome TrashCopies(const std::vector<DuplicateSet>& sets, const TrashFunction& trash,
                         std::int32_t languageOffset);
// The copies given go the same way.
TrashOutcome TrashListedCopies(const std::vector<duplicates::CopyToTrash>& copies,
                               const TrashFunction& trash, std::int32_t languageOffset);

}  // namespace cli
