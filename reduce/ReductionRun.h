// The size-reduction run over a work list, as the window, morvalen-cli, the crash check and the
// benchmark all make it: each file (or a copy of it) reduced in turn, the changed files flushed
// to the disk in batches, the running total of bytes saved, a stop between two files, and the
// first file error ending the run, unless the settings let the run go on past it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "reduce/LosslessRecode.h"
#include "reduce/SegmentRemoval.h"

namespace reduce {

enum class FileOutcome {
  Reduced,    // the file, or its copy, has its new content (saved may be 0: nothing to cut)
  NoCopy,     // no copy made: its name is taken in the target folder, or the folder cannot be
              // written; the original was only read
  Changed,    // another program changed the file after it was read: it was left as it is
  Unwritten,  // the flush or rename of its batch failed, the error that ended the run says how
  Failed      // the file could not be read or replaced and is as it was; error says why (only
              // when the run goes on after a file error)
};

struct FileReport {
  std::size_t index = 0;  // in the work list
  std::string path;       // the work list's entry
  std::string target;     // the file that is to lose the bytes: the entry itself or its copy
  FileOutcome outcome = FileOutcome::Reduced;
  std::int64_t saved = 0;  // bytes the target lost; 0 unless Reduced
  // The text naming the file, for Changed and Failed; for Reduced, that its times could not be
  // kept.
  std::string error;
  // For a file the re-encode left as the cuts left it although it could have been smaller: why
  // ("not optimised: ..."), in the chosen language.
  std::string notOptimised;
};

// Every hook may be left empty.
struct ReductionRunHooks {
  std::function<void()> processEvents;  // at the top of every file's turn
  std::function<void(std::int64_t bytesSaved, std::int32_t done)> progress;  // after each file
  std::function<bool()> stopRequested;  // polled right after the progress
  // Once for each file whose turn ended, as soon as what became of it is sure: at once for a file
  // left unchanged or not copied, after the commit of its batch for one that was staged. A file
  // whose error ended the run gets none.
  std::function<void(const FileReport&)> report;
};

struct ReductionRunSettings {
  ReductionOperations operations;
  std::string copyTargetDir;  // ends with the separator; empty: the files themselves change
  std::string scratchFilePath;
  bool rehearsal = false;  // works out and reports the savings, writes nothing
  // A file that cannot be read or replaced is reported as Failed and the run goes on with the
  // next; off, its error ends the run. A failed commit of a batch ends the run either way.
  bool continueAfterFileError = false;
  // Each file that took its new content (or each copy) gets the access and modification times
  // the original had before its turn.
  bool keepTimes = false;
  // The lossless re-encode of what the cuts leave of each file, as one more step of the same
  // reduction (one new file, one replacement); empty: none. The caller binds RecodeLosslessly,
  // which the engine does not link. Files are then re-encoded on worker threads, a few at a
  // time, and still committed, reported and counted in the work list's order.
  std::function<RecodeResult(std::span<const std::uint8_t>, const RecodeSettings&)> recode;
  RecodeSettings recodeSettings;
  unsigned recodeThreads = 0;  // 0: one for each core the program may use
  // The memory the pictures in flight may take together, as RecodeFootprint tells it: the next
  // file waits until the files before it have left enough. A picture above it still runs, alone.
  std::int64_t recodeBudgetBytes = std::int64_t{1} << 30;
};

struct ReductionRunResult {
  std::int32_t done = 0;  // files whose turn ended
  std::int64_t BytesSaved = 0;
  bool stopped = false;  // the stop hook ended the run
  // The errors that ended the run: a failed commit of the files before, then the error of the
  // file that stopped it, if any. Empty when the run went to its end or was stopped.
  std::vector<std::string> errors;
};

// The memory the re-encode of a file's image takes at most, from its frame header: the
// coefficients twice (read, and read back for the check), the image and its two encodings.
// Where no frame header comes before the first scan, three times the image.
std::int64_t RecodeFootprint(std::span<const std::uint8_t> image);

// A batch waits no longer than this for its commit, however few files it holds.
inline constexpr std::int64_t kCommitIntervalMs = 500;

ReductionRunResult RunReduction(const std::vector<std::string>& workList,
                                const ReductionRunSettings& settings,
                                const ReductionRunHooks& hooks);

}  // namespace reduce
