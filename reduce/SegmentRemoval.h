// Making JPEG files smaller at the byte level, without decoding the image: cutting out the
// application segments graphics programs write (APP1, APP2, APP12, APP13, APP14), the first
// comment segment, and whatever follows the last end-of-image marker.
//
// The front operations look for a marker pair only among the first 5 % of the file's pair
// offsets, and only where a segment really starts: on the chain of segments walked from the
// start-of-image marker (marker, length, next marker) up to the start of scan. A pair inside
// another segment's data (a thumbnail's pixels, a colour profile) is never taken for a segment,
// and a length below 2 or past the end ends the walk with nothing cut, so a cut never breaks the
// picture. A segment goes with the fill bytes before it, and the walk goes on with what followed
// it. Adobe's APP14 segment, which tells decoders the colour transform, always stays. A file that
// does not begin with the start-of-image marker gets no front cut.
//
// The trailing cut leaves a file that ends with the end-of-image marker as it is. Any other file
// is cut just past the marker that ends its image's last scan, found by walking the image from
// the front, so that a trailer goes whole even when it holds that marker's bytes; a file the walk
// cannot read is cut after the last end-of-image pair among the last quarter of the file.
//
// Only the bytes the cuts look at are read; the kept bytes go from the old file to the new one
// in the kernel, so memory stays small whatever the size of the file. Every change of a file
// replaces its whole content in one atomic step, so an interrupted or failed write leaves the old
// file as it was. A file that cannot be opened, a scratch file that cannot be created, or a read
// or write that fails raises platform::FileError with the user's text, as does a lack of memory;
// every other outcome (nothing found, a segment running past the end) is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace reduce {

// A run flushes its reduced files to the disk in groups of this many files, or of this many
// bytes: one flush for many small files costs about what one file's flush would, and a big file
// takes its old file's place while the disk writes the next. No file is ever half written.
inline constexpr std::size_t kFilesPerFlush = 64;
inline constexpr std::int64_t kBytesPerFlush = 32 * 1024 * 1024;

// Whether the run should commit its batch now, by the limits above.
bool BatchIsFull(const platform::ReplacementBatch& batch);

struct PendingScratch;

// What the operations share across files: the scratch file the front operations leave their
// last result in, and the running total of bytes removed.
struct ReductionContext {
  std::string scratchFilePath;
  std::int64_t BytesSaved = 0;
  // When set, changed files are staged there and take their new content at CommitBatch, so that
  // a run pays the flush to the disk once for many files; else each is replaced at once. The
  // scratch file is then written at the run's last CommitBatch, with what the last front
  // operation left in it, as nothing reads it in between.
  platform::ReplacementBatch* batch = nullptr;
  std::shared_ptr<PendingScratch> pendingScratch;
  // A rehearsal works the cuts out, counts them and raises the same errors, but writes nothing,
  // neither the files nor the scratch file.
  bool rehearsal = false;
};

// Commits the context's batch. The last commit of a run (renames flushed now) writes the scratch
// file as well, while the batch's flush runs. Throws FileError(kStreamWriteError) when either
// fails.
void CommitBatch(ReductionContext& context,
                 platform::RenameFlush renameFlush = platform::RenameFlush::Now);

// Cuts application segments found in the front window, one after the other, each time in the new
// window of the shorter file, until none is left there. A segment whose length runs past the end
// of the file ends the whole operation with the file unchanged from that point.
void RemoveApplicationSegments(const std::string& path, ReductionContext& context);

// Cuts the first comment segment found in the front window.
void RemoveCommentSegment(const std::string& path, ReductionContext& context);

// Cuts the trailing data, as the header above says. Files of 25 bytes or fewer are left alone.
void RemoveTrailingData(const std::string& path, ReductionContext& context);

struct ReductionOperations {
  bool applicationSegments = false;
  bool comment = false;
  bool trailingData = false;
};

// The ticked operations on one file, in the order application segments, comment, trailing data,
// with the same result for the file, the scratch file, BytesSaved and the errors as calling them
// one after another; but the file is read once and written at most once, and not at all when
// nothing is cut. When a write fails, the file keeps its old content whole. The single operations
// above are this call with one operation ticked.
void ReduceFile(const std::string& path, const ReductionOperations& operations,
                ReductionContext& context);

// The same cuts into a copy of the original at `copy`, a new file that never takes the place of
// one: the original's kept bytes (all of them when nothing is cut), writable by its owner even
// when the original is read-only. The original is only read. With a batch the copy gets its name
// at CommitBatch, else at once, and in either case only once its content is on the disk, so the
// name never shows an unreduced or partial copy. BytesSaved counts the bytes the copy lacks.
// False, with nothing copied or counted, when the name is taken or the copy cannot be created or
// written there; a batch tells of a name taken later by its outcomes.
bool ReduceIntoCopy(const std::string& original, const std::string& copy,
                    const ReductionOperations& operations, ReductionContext& context);

// One file's cuts worked out before anything is written, the file still open (and locked when it
// changes in place), so that a further step can work on the content the cuts leave and the file
// is still written once. ReduceFile and ReduceIntoCopy are PrepareReduction followed by
// FinishReduction without a replacement.
struct PreparedReduction {
  std::unique_ptr<platform::ReadFile> file;
  std::string copy;                                         // empty: the file changes in place
  std::vector<platform::FileRange> kept;                    // what the cuts leave of the file
  std::optional<std::vector<platform::FileRange>> scratch;  // what the scratch file is to hold
  std::int64_t saved = 0;                                   // by the cuts
  bool matched = false;                                     // some cut found its marker
};

// Raises the errors ReduceFile raises up to its write (the open, the lock, a read).
PreparedReduction PrepareReduction(const std::string& path, const std::string& copy,
                                   const ReductionOperations& operations,
                                   ReductionContext& context);

// The content the cuts leave, read into memory.
std::vector<std::uint8_t> ReadKeptContent(const PreparedReduction& prepared);

// Writes the prepared file as ReduceFile or ReduceIntoCopy would, or, given a replacement (a
// smaller content made from the kept one), that content instead: BytesSaved counts the cuts and
// the replacement's saving together. False when the copy could not be made.
bool FinishReduction(PreparedReduction& prepared, const std::vector<std::uint8_t>* replacement,
                     ReductionContext& context);

}  // namespace reduce
