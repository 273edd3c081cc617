/*
 * Moves duplicate copies into the trash after checking each one again. TrashCopies spreads the
 * list over worker threads, where TrashOne asks ReasonToKeep first and calls the trash function
 * only when the answer is an empty string. That string decides the outcome: with text in it the
 * copy stays, and the text goes back in the verdict.
 */
#include "duplicates/CopyTrash.h"

#include "duplicates/FileCompare.h"
#include "duplicates/OrderedWork.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "ui/Catalogue.h"

namespace duplicates {
namespace {

constexpr std::int32_t kSameFileText = 1625;
constexpr std::int32_t kNoLongerEqualText = 1626;
constexpr std::int32_t kRefusedText = 1627;
constexpr std::int32_t kStaysText = 1629;
constexpr std::int32_t kCopyChangedText = 1800;
constexpr std::int32_t kKeptChangedText = 1801;

// Also false when either status cannot be read, so a missing file passes here and is reported by
// the IsFile check in ReasonToKeep.
bool SameFile(const std::string& a, const std::string& b) {
  const std::optional<platform::FileStatus> first = platform::StatusOf(a);
  const std::optional<platform::FileStatus> second = platform::StatusOf(b);
  return first && second && first->device == second->device && first->inode == second->inode;
}

// For copies found by their pictures: empty while both files are as the search read them.
std::string ChangedSinceFound(const CopyToTrash& copy, std::int32_t languageOffset) {
  if (!platform::NamesTheFileRead(copy.copy, *copy.copyAsFound, true))
    return ui::LoadText(kCopyChangedText, languageOffset);
  if (!platform::NamesTheFileRead(copy.kept, *copy.keptAsFound, true))
    return platform::FillIn(ui::LoadText(kKeptChangedText, languageOffset), {copy.kept});
  return {};
}

// Empty when the copy may go, else why it stays.
std::string ReasonToKeep(const CopyToTrash& copy, std::int32_t languageOffset) {
  if (copy.kept.empty()) return ui::LoadText(kStaysText, languageOffset);
  // Comes before the contents are looked at, because a second name of the kept file would compare
  // equal to it.
  if (SameFile(copy.kept, copy.copy))
    return platform::FillIn(ui::LoadText(kSameFileText, languageOffset), {copy.kept});
  // Told here rather than by the comparison, whose Dutch text would follow the name unspaced.
  for (const std::string* path : {&copy.kept, &copy.copy})
    if (!platform::IsFile(*path)) return ui::MissingPathText(*path, languageOffset);
  // Takes both identities; with only one given, the bytes are compared after all.
  if (copy.copyAsFound && copy.keptAsFound) return ChangedSinceFound(copy, languageOffset);
  TFileCompare compare(languageOffset);
  try {
    compare.SetFileName1(copy.kept);
    compare.SetFileName2(copy.copy);
    if (!compare.Compare())
      return platform::FillIn(ui::LoadText(kNoLongerEqualText, languageOffset), {copy.kept});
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
  // The trash function writes its error straight into the verdict, so the reason is cleared on
  // success and gets a general text when a refusal came without one.
  verdict.trashed = trash(copy.copy, &verdict.reason);
  if (verdict.trashed) {
    verdict.reason.clear();
  } else if (verdict.reason.empty()) {
    verdict.reason = ui::LoadText(kRefusedText, languageOffset);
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
  // Sized before the jobs start: each writes only its own element, so no lock is needed. The jobs
  // hold references to this vector, hence the wait before it is returned.
  std::vector<TrashVerdict> verdicts(copies.size());
  OrderedWork trashing(copies.size(), platform::kFilesPerTrashJob, platform::kTrashThreads,
                       [&](std::size_t i, const std::atomic<bool>&) {
                         verdicts[i] = TrashOne(copies[i], trash, languageOffset);
                       });
  trashing.WaitForAll();
  return verdicts;
}

}  // namespace duplicates
