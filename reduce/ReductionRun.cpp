#include "reduce/ReductionRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "jpeg/MarkerLayout.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/Processors.h"

namespace reduce {
namespace {

using Clock = std::chrono::steady_clock;

inline constexpr std::int32_t kTimesNotKeptTextId = 1720;

// Files prepared or re-encoded and not yet written, at most, for each worker: each holds a
// file open.
inline constexpr std::size_t kFilesInFlightPerWorker = 4;

// While a run waits for a file's re-encode, the window still gets its events this often.
inline constexpr int kAwaitSliceMs = 50;

std::string TimesNotKeptText(const std::string& path) {
  return platform::FillIn(
      platform::ErrorText(kTimesNotKeptTextId,
                          "Die Zeiten der Datei %s konnten nicht erhalten werden"),
      {path});
}

// The sampling of a frame, as its header gives it.
struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::pair<int, int>> sampling;  // horizontal, vertical; one for each component
};

bool IsFrameHeader(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

std::optional<Frame> FrameOf(std::span<const std::uint8_t> image) {
  const auto size = static_cast<std::int64_t>(image.size());
  if (size < 4 || image[0] != jpeg::kMarkerPrefix || image[1] != jpeg::kStartOfImage)
    return std::nullopt;
  const auto byteAt = [&image](std::int64_t at) { return image[static_cast<std::size_t>(at)]; };
  for (std::int64_t at = 2; at < size;) {
    const jpeg::ChainLink link = jpeg::LinkAt(byteAt, at, size);
    if (!link.code || link.broken || *link.code == jpeg::kStartOfScan ||
        *link.code == jpeg::kEndOfImage)
      return std::nullopt;
    if (IsFrameHeader(*link.code)) {
      const auto header = static_cast<std::size_t>(link.marker + 4);
      if (link.length < 8) return std::nullopt;
      Frame frame;
      // Sample precision, then height and width, then the components.
      frame.height = image[header + 1] * 256u + image[header + 2];
      frame.width = image[header + 3] * 256u + image[header + 4];
      const std::size_t components = image[header + 5];
      if (components == 0 || static_cast<std::size_t>(link.length) < 8 + 3 * components)
        return std::nullopt;
      for (std::size_t c = 0; c < components; ++c) {
        const std::uint8_t factors = image[header + 7 + 3 * c];
        frame.sampling.emplace_back(factors >> 4, factors & 0x0F);
      }
      return frame;
    }
    at = link.end;
  }
  return std::nullopt;
}

// What the library holds for one picture besides its arrays: tables, buffers, the saved segments.
constexpr std::int64_t kPictureOverhead = std::int64_t{1} << 20;

// Threads that re-encode the files handed to them, in the order handed. Each file goes to the
// idle worker that was started first: the heap a worker keeps holds the largest picture it had,
// so when the budget lets only a few pictures in at once, the same few workers take them all and
// the rest keep theirs small. What is still waiting when the pool ends is dropped; what is
// running is finished first.
class RecodeWorkers {
 public:
  explicit RecodeWorkers(unsigned count) {
    try {
      for (unsigned i = 0; i < count; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        Worker* worker = workers_.back().get();
        worker->thread = std::thread([this, worker] { Work(*worker); });
      }
    } catch (const std::system_error&) {
      // Fewer threads, or none: then each file is re-encoded as it is handed over.
      if (!workers_.empty() && !workers_.back()->thread.joinable()) workers_.pop_back();
    }
  }
  ~RecodeWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.clear();
      stopping_ = true;
    }
    for (const std::unique_ptr<Worker>& worker : workers_) worker->wake.notify_one();
    for (const std::unique_ptr<Worker>& worker : workers_) worker->thread.join();
  }
  RecodeWorkers(const RecodeWorkers&) = delete;
  RecodeWorkers& operator=(const RecodeWorkers&) = delete;

  template <class Job>
  std::future<RecodeResult> Hand(Job&& job) {
    std::packaged_task<RecodeResult()> task(std::forward<Job>(job));
    std::future<RecodeResult> result = task.get_future();
    if (workers_.empty()) {
      task();
      return result;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto idle = std::find_if(workers_.begin(), workers_.end(),
                                   [](const std::unique_ptr<Worker>& w) { return !w->task; });
    if (idle == workers_.end()) {
      waiting_.push_back(std::move(task));
    } else {
      (*idle)->task = std::move(task);
      (*idle)->wake.notify_one();
    }
    return result;
  }

 private:
  struct Worker {
    std::thread thread;
    std::condition_variable wake;
    std::optional<std::packaged_task<RecodeResult()>> task;  // set while the worker is busy
  };

  void Work(Worker& worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      worker.wake.wait(lock, [&] { return stopping_ || worker.task; });
      if (!worker.task) return;
      lock.unlock();
      (*worker.task)();
      lock.lock();
      worker.task.reset();
      if (!waiting_.empty()) {
        worker.task = std::move(waiting_.front());
        waiting_.pop_front();
      }
    }
  }

  std::mutex mutex_;
  std::deque<std::packaged_task<RecodeResult()>> waiting_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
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
    std::exception_ptr failure;   // the preparation's error, raised in the file's turn
    std::int64_t footprint = 0;   // what its re-encode may take while it runs
    std::int64_t imageBytes = 0;  // what its result may take once it is done
  };

  ReductionRunResult RunRecoding() {
    ReductionRunResult result;
    const auto threads =
        static_cast<unsigned>(platform::ThreadsToUse(static_cast<int>(settings_.recodeThreads)));
    const platform::HeapKeptForPictures heap;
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
        std::vector<std::uint8_t> image;
        InFlight file = Prepare(std::move(report), image);
        // The files before it make room. Files are written in the list's order, so a large one
        // holds up the writing of those after it: the workers go on with the next files
        // meanwhile, as many as the budget lets in, and a few for each worker.
        while (!inFlight.empty() && !result.stopped &&
               (inFlight.size() >= kFilesInFlightPerWorker * threads ||
                FootprintOf(inFlight) + file.footprint > settings_.recodeBudgetBytes))
          FinishFront(inFlight, result);
        if (result.stopped) break;
        if (!file.recoded.valid() && !file.failure) HandOver(file, std::move(image), workers);
        inFlight.push_back(std::move(file));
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

  // Opens, locks and cuts the file, and reads what the cuts leave of it into image, unless it is
  // above the size cap.
  InFlight Prepare(FileReport report, std::vector<std::uint8_t>& image) {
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
        image = ReadKeptContent(*file.prepared);
        file.footprint = RecodeFootprint(image);
        file.imageBytes = static_cast<std::int64_t>(image.size());
      }
    } catch (const platform::FileError&) {
      file.prepared.reset();
      file.failure = std::current_exception();
    }
    file.report = std::move(report);
    return file;
  }

  void HandOver(InFlight& file, std::vector<std::uint8_t> image, RecodeWorkers& workers) {
    file.recoded =
        workers.Hand([recode = settings_.recode, &recodeSettings = settings_.recodeSettings,
                      bytes = std::move(image)]() {
          try {
            return recode(bytes, recodeSettings);
          } catch (const std::bad_alloc&) {
            return RecodeResult{RecodeRefusal::TooLarge, {}, {}};
          }
        });
  }

  // A re-encode that is done holds no more than its result, which is smaller than its image.
  static std::int64_t FootprintOf(const std::deque<InFlight>& inFlight) {
    std::int64_t total = 0;
    for (const InFlight& file : inFlight) {
      const bool done = file.recoded.valid() &&
                        file.recoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      total += done ? file.imageBytes : file.footprint;
    }
    return total;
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

std::int64_t RecodeFootprint(std::span<const std::uint8_t> image) {
  const auto bytes = static_cast<std::int64_t>(image.size());
  const std::optional<Frame> frame = FrameOf(image);
  if (!frame || frame->width == 0 || frame->height == 0) return 3 * bytes + kPictureOverhead;
  int widest = 1;
  int tallest = 1;
  for (const auto& [h, v] : frame->sampling) {
    if (h == 0 || v == 0) return 3 * bytes + kPictureOverhead;
    widest = std::max(widest, h);
    tallest = std::max(tallest, v);
  }
  // The library keeps whole units of its largest sampling factors for every component.
  const std::int64_t unitsAcross = (frame->width + 8 * widest - 1) / (8 * widest);
  const std::int64_t unitsDown = (frame->height + 8 * tallest - 1) / (8 * tallest);
  std::int64_t blocks = 0;
  for (const auto& [h, v] : frame->sampling) blocks += unitsAcross * h * unitsDown * v;
  constexpr std::int64_t kBlockBytes = 64 * 2;
  return 2 * blocks * kBlockBytes + 3 * bytes + kPictureOverhead;
}

ReductionRunResult RunReduction(const std::vector<std::string>& workList,
                                const ReductionRunSettings& settings,
                                const ReductionRunHooks& hooks) {
  return ReductionRun(workList, settings, hooks).Run();
}

}  // namespace reduce
