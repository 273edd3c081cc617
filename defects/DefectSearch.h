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
};

// The number of decimal digits of the file count.
std::uint8_t PadWidth(std::int32_t fileCount);

// targetDir + "Defekt" + number padded with zeros to padWidth + "_" + the file's own name.
std::string DefectTargetName(const std::string& targetDir, std::int32_t number,
                             std::uint8_t padWidth, const std::string& path);

// Tests every file of the list in order and copies (never overwriting) or moves (never
// replacing) each defective one to its target name. A defective file whose copy or move fails,
// or whose path holds a line break (the log could not tell its lines apart), stays where it is
// but still counts and takes up its number. Throws platform::FileError when a file cannot be
// read; the moves done so far have then happened but are not in any log.
DefectRunResult RunDefectSearch(const std::vector<std::string>& workList,
                                const std::string& targetDir, DefectMode mode,
                                const DefectRunHooks& hooks);

// Replaces the move log with one line per entry, each ended by CR LF. False when it cannot be
// written.
bool WriteMoveLog(const std::string& logPath, const std::vector<std::string>& moveList);

// Moves every file of the log back from its new to its old path, never replacing a file; a
// move that fails is passed over. A missing or unreadable log changes nothing.
void UndoMoves(const std::string& logPath);

}  // namespace defects
