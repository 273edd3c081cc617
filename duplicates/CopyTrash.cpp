#include "duplicates/CopyTrash.h"

#include <sys/stat.h>

#include "duplicates/FileCompare.h"
#include "duplicates/OrderedWork.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

namespace duplicates {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Empty when the copy may go, else why it stays.
std::string ReasonToKeep(const CopyToTrash& copy, std::int32_t languageOffset) {
  if (copy.kept.empty()) return "is the file of its set that stays";
  if (SameFile(copy.kept, copy.copy)) return "is the same file as " + copy.kept;
  TFileCompare compare(languageOffset);
  try {
    compare.SetFileName1(copy.kept);
    compare.SetFileName2(copy.copy);
    if (!compare.Compare()) return "no longer equals " + copy.kept;
  } catch (const platform::FileError& error) {
    return error.what();
  }
  return {};
}

TrashVerdict TrashOne(const CopyToTrash& copy, const TrashFunction& trash,
                      std::int32_t languageOffset) {
  TrashVerdict verdict;
  verdict.reason = ReasonToKeep(copy, languageOffset);
  if (!verdict.reason.empty()) return verdict;
  verdict.trashed = trash(copy.copy, &verdict.reason);
  if (verdict.trashed) {
    verdict.reason.clear();
  } else if (verdict.reason.empty()) {
    verdict.reason = "cannot be moved into the trash";
  }
  return verdict;
}

}  // namespace

TrashFunction SystemTrash() {
  return [](const std::string& path, std::string* error) {
    return platform::MoveToTrash(path, error);
  };
}

std::vector<TrashVerdict> TrashCopies(const std::vector<CopyToTrash>& copies,
                                      const TrashFunction& trash, std::int32_t languageOffset) {
  std::vector<TrashVerdict> verdicts(copies.size());
  OrderedWork trashing(copies.size(), platform::kFilesPerTrashJob, platform::kTrashThreads,
                       [&](std::size_t i, const std::atomic<bool>&) {
                         verdicts[i] = TrashOne(copies[i], trash, languageOffset);
                       });
  trashing.WaitForAll();
  return verdicts;
}

}  // namespace duplicates
