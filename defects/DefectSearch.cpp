#include "defects/DefectSearch.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "defects/EndOfImage.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Paths.h"

namespace defects {
namespace {

constexpr std::string_view kDefectPrefix = "Defekt";

bool HasLineBreak(const std::string& path) {
  return path.find_first_of("\r\n") != std::string::npos;
}

// A path the move log can name so that an undo from any folder finds it again.
bool Loggable(const std::string& path) {
  return platform::IsAbsolutePath(path) && !HasLineBreak(path);
}

// The current folder, ending with the separator; empty when the system cannot tell it.
std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string() : platform::WithSeparator(platform::Utf8Path(here));
}

std::string Absolute(const std::string& path, const std::string& currentFolder) {
  return platform::IsAbsolutePath(path) || currentFolder.empty() ? path : currentFolder + path;
}

// The move log of one run, written pair by pair. Its old content stays until the first pair or
// Clear. It is held under an exclusive lock, so that two runs never write into one log.
class MoveLogFile {
 public:
  explicit MoveLogFile(const std::string& path) : file_(path) {}

  // Whether the old content is gone and the log holds this run's pairs only.
  bool Replaced() const { return replaced_; }

  // Adds the pair and flushes it to the disk. Throws FileError(kStreamWriteError) when it cannot,
  // leaving no part of the pair behind.
  void Append(const std::string& oldPath, const std::string& newPath) {
    Clear();
    const std::string pair = oldPath + "\r\n" + newPath + "\r\n";
    if (!file_.WriteAt(length_, pair.data(), pair.size())) {
      file_.CutTo(length_);
      throw platform::FileError(platform::kStreamWriteError);
    }
    previousLength_ = length_;
    length_ += static_cast<std::int64_t>(pair.size());
  }

  // Takes the pair added last out again: its move did not happen.
  void DropLast() {
    if (file_.CutTo(previousLength_)) length_ = previousLength_;
  }

  // Empties the log once. Throws FileError(kStreamWriteError) when it cannot.
  void Clear() {
    if (replaced_) return;
    if (!file_.CutTo(0)) throw platform::FileError(platform::kStreamWriteError);
    replaced_ = true;
  }

 private:
  platform::LockedFile file_;
  std::int64_t length_ = 0;
  std::int64_t previousLength_ = 0;
  bool replaced_ = false;
};

// Moves the file after its pair is in the log, so that no moment finds a moved file unlogged.
bool MoveLogged(const Placement& placement, MoveLogFile& log, const DefectRunHooks& hooks) {
  if (!Loggable(placement.from) || !Loggable(placement.to)) return false;
  // A taken name would fail the move anyway; no flush is spent on it.
  if (platform::IsFile(placement.to) || platform::IsFolder(placement.to)) return false;
  if (!log.Replaced() && hooks.beforeFirstMove) hooks.beforeFirstMove();
  log.Append(placement.from, placement.to);
  if (platform::MoveFileNoReplace(placement.from, placement.to)) return true;
  log.DropLast();
  return false;
}

bool Place(const Placement& placement, DefectMode mode, MoveLogFile* log,
           const DefectRunHooks& hooks) {
  if (mode == DefectMode::Copy) return platform::CopyFileNoOverwrite(placement.from, placement.to);
  return MoveLogged(placement, *log, hooks);
}

// "Defekt" + at least one digit + "_" + the old path's file name.
bool IsDefectNameOf(const std::string& newPath, const std::string& oldPath) {
  const std::string name = platform::FileNameOf(newPath);
  const std::string own = platform::FileNameOf(oldPath);
  if (own.empty() || name.size() < kDefectPrefix.size() + 2 + own.size()) return false;
  if (name.compare(0, kDefectPrefix.size(), kDefectPrefix) != 0) return false;
  const std::size_t underscore = name.size() - own.size() - 1;
  if (name[underscore] != '_' || name.compare(underscore + 1, own.size(), own) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kDefectPrefix.size()),
                     name.begin() + static_cast<std::ptrdiff_t>(underscore),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool Taken(const std::string& path) { return platform::IsFile(path) || platform::IsFolder(path); }

std::optional<UndoSkip> MoveBack(const std::string& oldPath, const std::string& newPath) {
  if (!IsRunPair(oldPath, newPath)) return UndoSkip::ForeignPair;
  if (!platform::IsFile(newPath))
    return platform::IsFile(oldPath) ? UndoSkip::AlreadyBack : UndoSkip::NoFile;
  if (Taken(oldPath)) return UndoSkip::OldPathTaken;
  if (platform::MoveFileNoReplace(newPath, oldPath)) return std::nullopt;
  return Taken(oldPath) ? UndoSkip::OldPathTaken : UndoSkip::MoveFailed;
}

std::string LogContent(const std::string& logPath) {
  const platform::ReadFile log(logPath);
  std::string content(static_cast<std::size_t>(log.Size()), '\0');
  content.resize(log.ReadAt(0, content.data(), content.size()));
  return content;
}

}  // namespace

bool IsRunPair(const std::string& oldPath, const std::string& newPath) {
  return Loggable(oldPath) && Loggable(newPath) && IsDefectNameOf(newPath, oldPath);
}

std::vector<LoggedMove> MoveLogPairs(std::string_view content) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line(content.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  std::vector<LoggedMove> pairs;
  for (std::size_t i = 0; i < lines.size(); i += 2)
    pairs.push_back({lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string()});
  return pairs;
}

std::uint8_t PadWidth(std::int32_t fileCount) {
  std::uint8_t digits = 1;
  for (std::int32_t rest = fileCount; rest >= 10; rest /= 10) ++digits;
  return digits;
}

std::string DefectTargetName(const std::string& targetDir, std::int32_t number,
                             std::uint8_t padWidth, const std::string& path) {
  std::string digits = std::to_string(number);
  if (digits.size() < padWidth) digits.insert(0, padWidth - digits.size(), '0');
  return targetDir + std::string(kDefectPrefix) + digits + "_" + platform::FileNameOf(path);
}

DefectRunResult RunDefectSearch(const std::vector<std::string>& workList,
                                const std::string& targetDir, DefectMode mode,
                                const std::string& logPath, const DefectRunHooks& hooks) {
  DefectRunResult result;
  std::optional<MoveLogFile> log;
  // A run over no files leaves the undo of the last run as it is.
  if (!workList.empty() && (mode == DefectMode::Move || !logPath.empty())) {
    try {
      log.emplace(logPath);
    } catch (const platform::FileError& error) {
      result.logError = error.what();
      return result;
    }
  }
  result.started = true;
  const std::string currentFolder = CurrentFolder();
  const std::string target = Absolute(targetDir, currentFolder);
  const auto fileCount = static_cast<std::int32_t>(workList.size());
  const std::uint8_t padWidth = PadWidth(fileCount);
  for (std::int32_t i = 0; i < fileCount; ++i) {
    hooks.processEvents();
    if (hooks.cancelRequested()) break;
    const std::string path = Absolute(workList[static_cast<std::size_t>(i)], currentFolder);
    bool defective = false;
    try {
      defective =
          hooks.testFile ? hooks.testFile(static_cast<std::size_t>(i), path) : TestEndOfImage(path);
    } catch (const platform::FileError& error) {
      result.readError = error.what();
      break;
    }
    result.tested = i + 1;
    if (defective) {
      ++result.defective;
      Placement placement{path, DefectTargetName(target, result.defective, padWidth, path)};
      try {
        placement.placed = Place(placement, mode, log ? &*log : nullptr, hooks);
      } catch (const platform::FileError& error) {
        result.logError = error.what();
      }
      result.placements.push_back(std::move(placement));
    }
    if (hooks.fileTested) hooks.fileTested(static_cast<std::size_t>(i), path, defective);
    if (!result.logError.empty()) break;
    hooks.progress(result.tested, result.defective);
  }
  if (log && result.readError.empty() && result.logError.empty()) {
    try {
      log->Clear();
    } catch (const platform::FileError& error) {
      result.logError = error.what();
    }
  }
  result.logReplaced = log && log->Replaced();
  return result;
}

UndoResult UndoMoves(const std::string& logPath) {
  UndoResult result;
  for (const auto& [oldPath, newPath] : MoveLogPairs(LogContent(logPath))) {
    if (const auto skip = MoveBack(oldPath, newPath)) {
      result.skipped.push_back({oldPath, newPath, *skip});
    } else {
      ++result.movedBack;
    }
  }
  return result;
}

}  // namespace defects
