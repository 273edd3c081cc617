// The bookkeeping of a replacement batch, the same on every system: which paths it holds, its
// commits in the foreground and in the background, and the tidying of temporaries left behind.
// What a commit does to the files is each system's own (CommitFiles, Discard).
#include <algorithm>
#include <future>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/FileStatus.h"
#include "platform/FileSystem.h"

namespace platform {

void ReplacementBatch::TidyFolderOnce(const std::string& folder) {
  if (!tidied_.insert(folder).second) return;
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return;
  for (const auto& entry : entries) {
    const std::string path = folder + entry.name;
    // Where temporaries are hidden files (Windows), the listing reports them all the same.
    if (entry.kind != EntryKind::File || !IsTemporaryName(entry.name) ||
        inBackground_.count(path) != 0 ||
        std::any_of(staged_.begin(), staged_.end(),
                    [&](const Staged& s) { return s.temporary == path; }))
      continue;
    RemoveFile(path);
  }
}

bool ReplacementBatch::Holds(const std::string& path) const {
  return inBackground_.count(path) != 0 ||
         std::any_of(staged_.begin(), staged_.end(),
                     [&](const Staged& s) { return s.path == path; });
}

std::int64_t ReplacementBatch::StagedBytes() const {
  std::int64_t bytes = 0;
  for (const auto& staged : staged_) bytes += staged.size;
  return bytes;
}

void ReplacementBatch::Commit(RenameFlush renameFlush) {
  AwaitBackgroundCommit();
  std::vector<Staged> files = std::move(staged_);
  staged_.clear();
  CommitFiles(files, renameFlush, outcomes_);
}

void ReplacementBatch::CommitInBackground() {
  AwaitBackgroundCommit();
  auto files = std::make_shared<std::vector<Staged>>(std::move(staged_));
  staged_.clear();
  for (const auto& staged : *files) {
    inBackground_.insert(staged.path);
    if (!staged.temporary.empty()) inBackground_.insert(staged.temporary);
  }
  try {
    backgroundOutcomes_ = std::make_shared<std::vector<CommittedFile>>();
    backgroundCommit_ =
        std::async(std::launch::async, [this, files, outcomes = backgroundOutcomes_] {
          CommitFiles(*files, RenameFlush::WithTheNextCommit, *outcomes);
        });
  } catch (const std::system_error&) {
    // No thread to be had: the commit is made here.
    inBackground_.clear();
    backgroundOutcomes_.reset();
    CommitFiles(*files, RenameFlush::WithTheNextCommit, outcomes_);
  }
}

void ReplacementBatch::AwaitBackgroundCommit() {
  if (!backgroundCommit_.valid()) return;
  inBackground_.clear();
  try {
    backgroundCommit_.get();
  } catch (const FileError&) {
    TakeBackgroundOutcomes();
    Discard(staged_, outcomes_);
    throw;
  }
  TakeBackgroundOutcomes();
}

void ReplacementBatch::TakeBackgroundOutcomes() {
  outcomes_.insert(outcomes_.end(), std::make_move_iterator(backgroundOutcomes_->begin()),
                   std::make_move_iterator(backgroundOutcomes_->end()));
  backgroundOutcomes_.reset();
}

std::vector<CommittedFile> ReplacementBatch::TakeOutcomes() {
  std::vector<CommittedFile> outcomes = std::move(outcomes_);
  outcomes_.clear();
  return outcomes;
}

}  // namespace platform
