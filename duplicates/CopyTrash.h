// Deleting duplicate copies into the trash, each only after a last look that it still is one. The
// result page and the command line both take this step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace duplicates {

// Moves one file into the user's trash; false, with a reason in `error` when it has one, when it
// cannot. Called from several threads at once.
using TrashFunction = std::function<bool(const std::string& path, std::string* error)>;

// The desktop's trash.
TrashFunction SystemTrash();

struct CopyToTrash {
  std::string copy;
  // The file of the copy's set that stays; empty when none of the set stays, so neither may go.
  std::string kept;
  // Given by a search that finds copies by their pictures, not their bytes (similar pictures):
  // the copy goes only while both files are still as that search read them, and no bytes are
  // compared.
  std::optional<platform::FileIdentity> copyAsFound = std::nullopt;
  std::optional<platform::FileIdentity> keptAsFound = std::nullopt;
};

struct TrashVerdict {
  bool trashed = false;
  std::string reason;  // why the copy stayed, naming the file it was compared with
};

// Every copy goes into the trash when it is, at this moment, still a regular file byte for byte
// equal to the file that stays (or, with the identities as found, both are still those files),
// and not that file itself under a second name (a hard link, a bind mount). The list may be older
// than the files, so each is compared again just before it goes. One verdict per copy, in the order
// given; the copies are taken on a few threads at once.
std::vector<TrashVerdict> TrashCopies(const std::vector<CopyToTrash>& copies,
                                      const TrashFunction& trash, std::int32_t languageOffset);

}  // namespace duplicates
