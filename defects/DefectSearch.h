// The defective-file search over a work list, its move log and the undo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace defects {

enum class DefectMode { Copy = 0, Move = 1 };

struct DefectRunHooks {
  std::function<void()> processEvents;    // at the top of every file's turn
  std::function<bool()> cancelRequested;  // polled right after
  std::function<void(std::int32_t tested, std::int32_t defective)> progress;  // after each file
  // Optional: called once, just before the move log is emptied for the run's first move. What
  // records that an undo is possible belongs here, so that a run killed after it loses nothing.
  std::function<void()> beforeFirstMove;
  // Optional: called after each file's turn, before the progress, with its index in the work list,
  // the absolute path it was tested under and whether it is defective (and so placed, or tried).
  std::function<void(std::size_t index, const std::string& path, bool defective)> fileTested;
  // Optional: decides in place of the end-of-image test whether the file at the index, under its
  // absolute path, is defective, and throws platform::FileError where that test would.
  std::function<bool(std::size_t index, const std::string& path)> testFile;
};

// A defective file and the name it was to take in the target folder, both absolute.
struct Placement {
  std::string from;
  std::string to;
  bool placed = false;  // copied or moved there; false: it stayed where it was
};

struct DefectRunResult {
  // False when the move log could not be opened: nothing was then tested, nor changed.
  bool started = false;
  std::int32_t tested = 0;
  std::int32_t defective = 0;
  // Every defective file tested, in order.
  std::vector<Placement> placements;
  // The move log holds exactly this run's moves (none after a copy run); false when the run
  // ended before it came to replace the log, which then holds what it held before.
  bool logReplaced = false;
  // The error text of the file that could not be read and so ended the run early; empty when
  // the run went to its end or was cancelled. The moves before it stand and are logged.
  std::string readError;
  // The error text of a move log that could not be opened (see started) or written (the run
  // stopped before the move it could not record); empty when none.
  std::string logError;
};

// The number of decimal digits of the file count.
std::uint8_t PadWidth(std::int32_t fileCount);

// targetDir + "Defekt" + number padded with zeros to padWidth + "_" + the file's own name.
std::string DefectTargetName(const std::string& targetDir, std::int32_t number,
                             std::uint8_t padWidth, const std::string& path);

// Tests every file of the list in order and copies (never overwriting) or moves (never
// replacing) each defective one to its target name. Relative paths are taken from the current
// folder, once, at the start. A defective file whose copy or move fails, or that is to be moved
// while its path holds a line break (the log could not tell its lines apart), stays where it is
// but still counts and takes up its number. A file that cannot be read ends the run.
//
// Each move is written to the move log at logPath, and flushed to the disk, before it is made:
// old path, new path, each line ended by CR LF. The log is opened before the first file, and a
// move run whose log cannot be opened tests nothing. The log's old content stays until the
// first move, or, when the run moves nothing, until its end; a copy run empties it then. A run
// over no files, and a copy run given an empty logPath, leave the log alone.
DefectRunResult RunDefectSearch(const std::vector<std::string>& workList,
                                const std::string& targetDir, DefectMode mode,
                                const std::string& logPath, const DefectRunHooks& hooks);

// Why the undo left a pair of the log alone.
enum class UndoSkip {
  ForeignPair,   // not two absolute paths whose new name is "Defekt" + number + "_" + the old name
  AlreadyBack,   // the new path holds no file and the old one does: the file was never moved
  NoFile,        // the new path holds no file (it is missing, a folder or a link)
  OldPathTaken,  // something else is in the old place
  MoveFailed,    // the file could not be moved back
};

struct SkippedPair {
  std::string oldPath;
  std::string newPath;
  UndoSkip reason;
};

struct UndoResult {
  std::int32_t movedBack = 0;
  std::vector<SkippedPair> skipped;  // in the log's order
};

struct LoggedMove {
  std::string oldPath;
  std::string newPath;
};

// The pairs of a move log's content: its lines, each ended by CR LF or LF alone (a last line
// without its end counts too), taken two by two; a last line without a partner pairs with an
// empty new path.
std::vector<LoggedMove> MoveLogPairs(std::string_view content);

// Whether a pair is one a defect run writes: two absolute paths without line breaks, the new
// one named "Defekt" + number + "_" + the old one's file name.
bool IsRunPair(const std::string& oldPath, const std::string& newPath);

// Moves each file of the log back from its new to its old path, never replacing anything, and
// only where the pair is one a defect run writes and its new path holds a regular file. Lines
// may end with CR LF or LF alone; a last line without a partner is skipped. Throws
// platform::FileError when the log cannot be read; the log itself is never changed.
UndoResult UndoMoves(const std::string& logPath);

}  // namespace defects
