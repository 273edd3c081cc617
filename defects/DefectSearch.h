// The defective-file search over a work list, its move log and the undo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace defects {

enum class DefectMode { Copy = 0, Move = 1 };

struct DefectRunHooks {
  std::function<void()> processEvents;    // at the top of every file's turn
  std::function<bool()> cancelRequested;  // polled right after
  std::function<void(std::int32_t tested, std::int32_t defective)> progress;  // after each file
};

struct DefectRunResult {
  std::int32_t tested = 0;
  std::int32_t defective = 0;
  // Old path, then new path, of every file that was really moved.
  std::vector<std::string> moveList;
  // The error text of the file that could not be read and so ended the run early; empty when
  // the run went to its end or was cancelled. The moves before it stand and are in moveList.
  std::string readError;
};

// The number of decimal digits of the file count.
std::uint8_t PadWidth(std::int32_t fileCount);

// targetDir + "Defekt" + number padded with zeros to padWidth + "_" + the file's own name.
std::string DefectTargetName(const std::string& targetDir, std::int32_t number,
                             std::uint8_t padWidth, const std::string& path);

// Tests every file of the list in order and copies (never overwriting) or moves (never
// replacing) each defective one to its target name. A defective file whose copy or move fails,
// or whose path holds a line break (the log could not tell its lines apart), stays where it is
// but still counts and takes up its number. A file that cannot be read ends the run with its
// error in readError; what was moved before it is kept in moveList, so it can still be logged.
DefectRunResult RunDefectSearch(const std::vector<std::string>& workList,
                                const std::string& targetDir, DefectMode mode,
                                const DefectRunHooks& hooks);

// Replaces the move log with one line per entry, each ended by CR LF. Throws platform::FileError
// when it cannot be written.
void WriteMoveLog(const std::string& logPath, const std::vector<std::string>& moveList);

// Moves every file of the log back from its new to its old path, never replacing a file; a
// move that fails is passed over. A missing or unreadable log changes nothing.
void UndoMoves(const std::string& logPath);

}  // namespace defects
