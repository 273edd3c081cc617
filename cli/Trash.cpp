#include "cli/Trash.h"

#include <sys/stat.h>

#include "cli/Output.h"
#include "duplicates/FileCompare.h"
#include "duplicates/OrderedWork.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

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
  if (SameFile(base, copy)) return Message(1625, languageOffset, {base});
  // Told here rather than by the comparison, whose Dutch text would follow the name unspaced.
  for (const std::string* path : {&base, &copy})
    if (!platform::IsFile(*path)) return MissingPathText(*path, languageOffset);
  duplicates::TFileCompare compare(languageOffset);
  try {
    compare.SetFileName1(base);
    compare.SetFileName2(copy);
    if (!compare.Compare()) return Message(1626, languageOffset, {base});
  } catch (const platform::FileError& error) {
    return error.what();
  }
  return {};
}

}  // namespace

TrashOutcome TrashCopies(const std::vector<DuplicateSet>& sets, const TrashFunction& trash,
                         std::int32_t languageOffset) {
  struct Copy {
    const std::string* base;
    const std::string* path;
  };
  std::vector<Copy> copies;
  for (const DuplicateSet& set : sets) {
    for (std::size_t i = 1; i < set.size(); ++i) copies.push_back({&set.front(), &set[i]});
  }
  std::vector<std::string> reasons(copies.size());
  {
    duplicates::OrderedWork trashing(
        copies.size(), platform::kFilesPerTrashJob, platform::kTrashThreads,
        [&](std::size_t i, const std::atomic<bool>&) {
          std::string reason = ReasonToKeep(*copies[i].base, *copies[i].path, languageOffset);
          if (reason.empty() && !trash(*copies[i].path, &reason) && reason.empty())
            reason = Message(1627, languageOffset);
          reasons[i] = std::move(reason);
        });
    trashing.WaitForAll();
  }
  TrashOutcome outcome;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (reasons[i].empty()) {
      outcome.trashed.push_back(*copies[i].path);
    } else {
      outcome.kept.push_back(Message(1628, languageOffset, {*copies[i].path, reasons[i]}));
    }
  }
  return outcome;
}

}  // namespace cli
