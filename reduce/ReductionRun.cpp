#include "reduce/ReductionRun.h"

#include <chrono>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/FileStatus.h"
#include "platform/FileSystem.h"

namespace reduce {
namespace {

using Clock = std::chrono::steady_clock;

inline constexpr std::int32_t kTimesNotKeptTextId = 1720;

std::string TimesNotKeptText(const std::string& path) {
  return platform::FillIn(
      platform::ErrorText(kTimesNotKeptTextId,
                          "Die Zeiten der Datei %s konnten nicht erhalten werden"),
      {path});
}

class ReductionRun {
 public:
  ReductionRun(const std::vector<std::string>& workList, const ReductionRunSettings& settings,
               const ReductionRunHooks& hooks)
      : workList_(workList), settings_(settings), hooks_(hooks) {
    context_.scratchFilePath = settings.scratchFilePath;
    context_.rehearsal = settings.rehearsal;
    if (!settings.rehearsal) context_.batch = &batch_;
  }

  ReductionRunResult Run() {
    ReductionRunResult result;
    for (std::size_t i = 0; i < workList_.size(); ++i) {
      if (hooks_.processEvents) hooks_.processEvents();
      try {
        ReduceOne(i);
        CommitWhenDue();
      } catch (const platform::FileError& error) {
        CommitBeforeTheEnd(result);
        result.errors.push_back(error.what());
        result.BytesSaved = context_.BytesSaved;
        return result;
      }
      result.done = static_cast<std::int32_t>(i + 1);
      if (hooks_.progress) hooks_.progress(context_.BytesSaved, result.done);
      if (hooks_.stopRequested && hooks_.stopRequested()) {
        result.stopped = true;
        break;
      }
    }
    CommitBeforeTheEnd(result);
    result.BytesSaved = context_.BytesSaved;
    return result;
  }

 private:
  bool Copies() const { return !settings_.copyTargetDir.empty(); }

  void ReduceOne(std::size_t index) {
    FileReport report;
    report.index = index;
    report.path = workList_[index];
    report.target =
        Copies() ? settings_.copyTargetDir + platform::FileNameOf(report.path) : report.path;
    // A file listed twice must be read in its new state; a second copy of one name must find
    // the first one there.
    if (batch_.Holds(report.target)) {
      CommitBatch(context_, platform::RenameFlush::WithTheNextCommit);
      TakeOutcomes();
    }
    const std::int64_t before = context_.BytesSaved;
    const std::optional<platform::FileTimes> times =
        settings_.keepTimes ? platform::TimesOf(report.path) : std::nullopt;
    try {
      if (!Copies()) {
        ReduceFile(report.target, settings_.operations, context_);
      } else if (!ReduceIntoCopy(report.path, report.target, settings_.operations, context_)) {
        report.outcome = FileOutcome::NoCopy;
      }
    } catch (const platform::FileError& error) {
      if (!settings_.continueAfterFileError) throw;
      context_.BytesSaved = before;
      report.outcome = FileOutcome::Failed;
      report.error = error.what();
    }
    report.saved = context_.BytesSaved - before;
    if (report.outcome == FileOutcome::Reduced && batch_.Holds(report.target)) {
      std::string target = report.target;
      staged_.emplace(std::move(target), StagedFile{std::move(report), times});
    } else {
      Report(report);
    }
  }

  void CommitWhenDue() {
    if (!context_.batch) return;
    const Clock::time_point now = Clock::now();
    if (BatchIsFull(batch_) || now - lastCommit_ >= std::chrono::milliseconds(kCommitIntervalMs)) {
      batch_.CommitInBackground();
      lastCommit_ = now;
    }
    TakeOutcomes();
  }

  void CommitBeforeTheEnd(ReductionRunResult& result) {
    try {
      CommitBatch(context_);
    } catch (const platform::FileError& error) {
      result.errors.push_back(error.what());
    }
    TakeOutcomes();
  }

  // Reports the staged files whose commit has finished. A file that did not take its new content
  // saved nothing.
  void TakeOutcomes() {
    for (const platform::CommittedFile& committed : batch_.TakeOutcomes()) {
      const auto found = staged_.find(committed.path);
      if (found == staged_.end()) continue;
      FileReport report = std::move(found->second.report);
      const std::optional<platform::FileTimes> times = found->second.times;
      staged_.erase(found);
      if (committed.outcome != platform::CommitOutcome::Placed) {
        context_.BytesSaved -= report.saved;
        report.saved = 0;
        report.outcome = FileOutcome::Unwritten;
      }
      if (committed.outcome == platform::CommitOutcome::LeftAlone) {
        report.outcome = Copies() ? FileOutcome::NoCopy : FileOutcome::Changed;
        if (!Copies()) report.error = platform::ChangedMeanwhileErrorText(report.target);
      }
      if (report.outcome == FileOutcome::Reduced && times &&
          !platform::SetTimes(report.target, *times))
        report.error = TimesNotKeptText(report.target);
      Report(report);
    }
  }

  void Report(const FileReport& report) {
    if (hooks_.report) hooks_.report(report);
  }

  const std::vector<std::string>& workList_;
  const ReductionRunSettings& settings_;
  const ReductionRunHooks& hooks_;
  platform::ReplacementBatch batch_;
  ReductionContext context_;
  struct StagedFile {
    FileReport report;
    std::optional<platform::FileTimes> times;  // to be given back after the commit
  };
  // The files staged and not yet committed, by the path they take.
  std::unordered_map<std::string, StagedFile> staged_;
  Clock::time_point lastCommit_ = Clock::now();
};

}  // namespace

ReductionRunResult RunReduction(const std::vector<std::string>& workList,
                                const ReductionRunSettings& settings,
                                const ReductionRunHooks& hooks) {
  return ReductionRun(workList, settings, hooks).Run();
}

}  // namespace reduce
