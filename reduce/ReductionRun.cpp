#include "reduce/ReductionRun.h"

#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/FileStatus.h"
#include "platform/FileSystem.h"

namespace reduce {
namespace {

using Clock = std::chrono::steady_clock;

inline constexpr std::int32_t kTimesNotKeptTextId = 1720;

// While a run waits for a file's re-encode, the window still gets its events this often.
inline constexpr int kAwaitSliceMs = 50;

std::string TimesNotKeptText(const std::string& path) {
  return platform::FillIn(
      platform::ErrorText(kTimesNotKeptTextId,
                          "Die Zeiten der Datei %s konnten nicht erhalten werden"),
      {path});
}

// The cores this process may run on, which a taskset or a container may make fewer than the
// machine has.
unsigned CoresToUse() {
#ifdef __linux__
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
#endif
  return std::max(1U, std::thread::hardware_concurrency());
}

// A picture's coefficients take tens of megabytes, which the C library would map afresh for every
// picture and unmap when it is done: the kernel then clears and faults in every page again, which
// costs about a fifth of a re-encode's time. For the time of a run they stay in the heap, for the
// next picture of the same worker, and go back to the system at its end.
class HeapKeptForPictures {
 public:
  HeapKeptForPictures() { Set(kLargestHeapBlock, kKeptAtTheTop); }
  ~HeapKeptForPictures() {
    Set(kLibraryDefault, kLibraryDefault);
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
  }
  HeapKeptForPictures(const HeapKeptForPictures&) = delete;
  HeapKeptForPictures& operator=(const HeapKeptForPictures&) = delete;

 private:
  // The largest threshold the C library takes for blocks from the heap, on 64-bit systems.
  static constexpr int kLargestHeapBlock = 32 << 20;
  static constexpr int kKeptAtTheTop = 1 << 30;
  static constexpr int kLibraryDefault = 128 << 10;

  static void Set([[maybe_unused]] int mapThreshold, [[maybe_unused]] int trimThreshold) {
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, mapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
  }
};

// Threads that re-encode the files handed to them, in the order handed. What is still waiting
// when the pool ends is dropped; what is running is finished first.
class RecodeWorkers {
 public:
  explicit RecodeWorkers(unsigned count) {
    try {
      for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: then each file is re-encoded as it is handed over.
    }
  }
  ~RecodeWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.clear();
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  RecodeWorkers(const RecodeWorkers&) = delete;
  RecodeWorkers& operator=(const RecodeWorkers&) = delete;

  template <class Job>
  std::future<RecodeResult> Hand(Job&& job) {
    std::packaged_task<RecodeResult()> task(std::forward<Job>(job));
    std::future<RecodeResult> result = task.get_future();
    if (threads_.empty()) {
      task();
      return result;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(std::move(task));
    }
    changed_.notify_one();
    return result;
  }

 private:
  void Work() {
    for (;;) {
      std::packaged_task<RecodeResult()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        task = std::move(waiting_.front());
        waiting_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::packaged_task<RecodeResult()>> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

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
    if (settings_.recode) return RunRecoding();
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

  FileReport ReportFor(std::size_t index) const {
    FileReport report;
    report.index = index;
    report.path = workList_[index];
    report.target =
        Copies() ? settings_.copyTargetDir + platform::FileNameOf(report.path) : report.path;
    return report;
  }

  // A file listed twice must be read in its new state; a second copy of one name must find the
  // first one there.
  void CommitIfHeld(const std::string& target) {
    if (batch_.Holds(target)) {
      CommitBatch(context_, platform::RenameFlush::WithTheNextCommit);
      TakeOutcomes();
    }
  }

  std::optional<platform::FileTimes> TimesBefore(const std::string& path) const {
    return settings_.keepTimes ? platform::TimesOf(path) : std::nullopt;
  }

  // A staged file is reported once its batch is committed, any other at once.
  void StageOrReport(FileReport report, const std::optional<platform::FileTimes>& times) {
    if (report.outcome == FileOutcome::Reduced && batch_.Holds(report.target)) {
      std::string target = report.target;
      staged_.emplace(std::move(target), StagedFile{std::move(report), times});
    } else {
      Report(report);
    }
  }

  void ReduceOne(std::size_t index) {
    FileReport report = ReportFor(index);
    CommitIfHeld(report.target);
    const std::int64_t before = context_.BytesSaved;
    const std::optional<platform::FileTimes> times = TimesBefore(report.path);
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
    StageOrReport(std::move(report), times);
  }

  // --- With the re-encode: the files are prepared (opened, locked, cut) in turn here, re-encoded
  // by the workers, and finished (written, staged, reported) here in the work list's order.

  struct InFlight {
    FileReport report;
    std::optional<platform::FileTimes> times;
    std::optional<PreparedReduction> prepared;
    std::future<RecodeResult> recoded;
    std::exception_ptr failure;  // the preparation's error, raised in the file's turn
  };

  ReductionRunResult RunRecoding() {
    ReductionRunResult result;
    const unsigned threads = settings_.recodeThreads ? settings_.recodeThreads : CoresToUse();
    const HeapKeptForPictures heap;
    RecodeWorkers workers(threads);
    std::deque<InFlight> inFlight;
    try {
      for (std::size_t i = 0; i < workList_.size() && !result.stopped; ++i) {
        if (hooks_.processEvents) hooks_.processEvents();
        FileReport report = ReportFor(i);
        const bool listedAgain =
            std::any_of(inFlight.begin(), inFlight.end(),
                        [&](const InFlight& file) { return file.report.target == report.target; });
        if (listedAgain) FinishAll(inFlight, result);
        if (result.stopped) break;
        CommitIfHeld(report.target);
        inFlight.push_back(Prepare(std::move(report), workers));
        // One file waits ready for each worker, so that none of them waits for the disk.
        while (inFlight.size() > threads && !result.stopped) FinishFront(inFlight, result);
      }
      FinishAll(inFlight, result);
    } catch (const platform::FileError& error) {
      CommitBeforeTheEnd(result);
      result.errors.push_back(error.what());
      result.BytesSaved = context_.BytesSaved;
      return result;
    }
    // Files still in flight after a stop are closed unwritten.
    CommitBeforeTheEnd(result);
    result.BytesSaved = context_.BytesSaved;
    return result;
  }

  InFlight Prepare(FileReport report, RecodeWorkers& workers) {
    InFlight file;
    file.times = TimesBefore(report.path);
    try {
      file.prepared = PrepareReduction(report.path, Copies() ? report.target : std::string(),
                                       settings_.operations, context_);
      std::int64_t kept = 0;
      for (const platform::FileRange& run : file.prepared->kept) kept += run.length;
      if (kept > settings_.recodeSettings.maxFileBytes) {
        file.recoded = Ready({RecodeRefusal::TooLarge, {}, {}});
      } else {
        file.recoded =
            workers.Hand([recode = settings_.recode, &recodeSettings = settings_.recodeSettings,
                          bytes = ReadKeptContent(*file.prepared)]() {
              try {
                return recode(bytes, recodeSettings);
              } catch (const std::bad_alloc&) {
                return RecodeResult{RecodeRefusal::TooLarge, {}, {}};
              }
            });
      }
    } catch (const platform::FileError&) {
      file.prepared.reset();
      file.failure = std::current_exception();
    }
    file.report = std::move(report);
    return file;
  }

  static std::future<RecodeResult> Ready(RecodeResult result) {
    std::promise<RecodeResult> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
  }

  RecodeResult Await(std::future<RecodeResult>& recoded) {
    while (recoded.wait_for(std::chrono::milliseconds(kAwaitSliceMs)) !=
           std::future_status::ready) {
      if (hooks_.processEvents) hooks_.processEvents();
    }
    return recoded.get();
  }

  void FinishAll(std::deque<InFlight>& inFlight, ReductionRunResult& result) {
    while (!inFlight.empty() && !result.stopped) FinishFront(inFlight, result);
  }

  // The oldest file's turn ends: written with its re-encoded content or as the cuts left it,
  // reported, counted; then the progress and the stop, as after any file's turn.
  void FinishFront(std::deque<InFlight>& inFlight, ReductionRunResult& result) {
    InFlight file = std::move(inFlight.front());
    inFlight.pop_front();
    FileReport& report = file.report;
    const std::int64_t before = context_.BytesSaved;
    try {
      if (file.failure) std::rethrow_exception(file.failure);
      const RecodeResult recoded = Await(file.recoded);
      report.notOptimised = NotOptimisedText(recoded);
      const bool smaller = recoded.refusal == RecodeRefusal::None;
      if (!FinishReduction(*file.prepared, smaller ? &recoded.bytes : nullptr, context_))
        report.outcome = FileOutcome::NoCopy;
    } catch (const platform::FileError& error) {
      if (!settings_.continueAfterFileError) throw;
      context_.BytesSaved = before;
      report.outcome = FileOutcome::Failed;
      report.error = error.what();
    }
    file.prepared.reset();
    report.saved = context_.BytesSaved - before;
    StageOrReport(std::move(report), file.times);
    CommitWhenDue();
    result.done += 1;
    if (hooks_.progress) hooks_.progress(context_.BytesSaved, result.done);
    if (hooks_.stopRequested && hooks_.stopRequested()) result.stopped = true;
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
