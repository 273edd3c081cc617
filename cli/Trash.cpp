/*
 * Pairs each copy with the base of its set, lets duplicates::TrashCopies decide and move, then
 * sorts the verdicts into trashed paths and messages about those left in place.
 */
#include "cli/Trash.h"

#include "cli/Output.h"

namespace cli {

TrashOutcome TrashCopies(const std::vector<DuplicateSet>& sets, const TrashFunction& trash,
                         std::int32_t languageOffset) {
  std::vector<duplicates::CopyToTrash> copies;
  for (const DuplicateSet& set : sets) {
    // Counting from 1 spares the base; a set of one file adds nothing.
    for (std::size_t i = 1; i < set.size(); ++i) copies.push_back({set[i], set.front()});
  }
  return TrashListedCopies(copies, trash, languageOffset);
}

TrashOutcome TrashListedCopies(const std::vector<duplicates::CopyToTrash>& copies,
                               const TrashFunction& trash, std::int32_t languageOffset) {
  const std::vector<duplicates::TrashVerdict> verdicts =
      duplicates::TrashCopies(copies, trash, languageOffset);
  TrashOutcome outcome;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // Verdicts are matched to copies by position.
    if (verdicts[i].trashed) {
      outcome.trashed.push_back(copies[i].copy);
    } else {
      outcome.kept.push_back(Message(1628, languageOffset, {copies[i].copy, verdicts[i].reason}));
    }
  }
  return outcome;
}

}  // namespace cli
