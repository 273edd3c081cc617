#include "cli/Trash.h"

#include <sys/stat.h>

#include "duplicates/FileCompare.h"

namespace cli {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Empty when the copy may go, else why it stays.
std::string ReasonToKeep(const std::string& base, const std::string& copy,
                         std::int32_t languageOffset) {
  if (SameFile(base, copy)) return "is the same file as " + base;
  duplicates::TFileCompare compare(languageOffset);
  try {
    compare.SetFileName1(base);
    compare.SetFileName2(copy);
    if (!compare.Compare()) return "no longer equals " + base;
  } catch (const platform::FileError& error) {
    return error.what();
  }
  return {};
}

}  // namespace

TrashOutcome TrashCopies(const std::vector<DuplicateSet>& sets, const TrashFunction& trash,
                         std::int32_t languageOffset) {
  TrashOutcome outcome;
  for (const DuplicateSet& set : sets) {
    for (std::size_t i = 1; i < set.size(); ++i) {
      std::string reason = ReasonToKeep(set.front(), set[i], languageOffset);
      if (reason.empty() && !trash(set[i], &reason) && reason.empty())
        reason = "cannot be moved into the trash";
      if (reason.empty()) {
        outcome.trashed.push_back(set[i]);
      } else {
        outcome.kept.push_back(set[i] + ": kept, " + reason);
      }
    }
  }
  return outcome;
}

}  // namespace cli
