#include "defects/DefectSearch.h"

#include <fstream>

#include "defects/EndOfImage.h"
#include "platform/FileSystem.h"

namespace defects {
namespace {

bool HasLineBreak(const std::string& path) {
  return path.find_first_of("\r\n") != std::string::npos;
}

void PlaceDefectiveFile(const std::string& path, const std::string& target, DefectMode mode,
                        std::vector<std::string>& moveList) {
  if (mode == DefectMode::Copy) {
    platform::CopyFileNoOverwrite(path, target);
    return;
  }
  if (HasLineBreak(path) || HasLineBreak(target)) return;
  if (platform::MoveFileNoReplace(path, target)) {
    moveList.push_back(path);
    moveList.push_back(target);
  }
}

}  // namespace

std::uint8_t PadWidth(std::int32_t fileCount) {
  std::uint8_t digits = 1;
  for (std::int32_t rest = fileCount; rest >= 10; rest /= 10) ++digits;
  return digits;
}

std::string DefectTargetName(const std::string& targetDir, std::int32_t number,
                             std::uint8_t padWidth, const std::string& path) {
  std::string digits = std::to_string(number);
  if (digits.size() < padWidth) digits.insert(0, padWidth - digits.size(), '0');
  return targetDir + "Defekt" + digits + "_" + platform::FileNameOf(path);
}

DefectRunResult RunDefectSearch(const std::vector<std::string>& workList,
                                const std::string& targetDir, DefectMode mode,
                                const DefectRunHooks& hooks) {
  DefectRunResult result;
  const auto fileCount = static_cast<std::int32_t>(workList.size());
  const std::uint8_t padWidth = PadWidth(fileCount);
  for (std::int32_t i = 0; i < fileCount; ++i) {
    hooks.processEvents();
    if (hooks.cancelRequested()) break;
    const std::string& path = workList[static_cast<std::size_t>(i)];
    bool defective = false;
    try {
      defective = TestEndOfImage(path);
    } catch (const platform::FileError& error) {
      result.readError = error.what();
      break;
    }
    if (defective) {
      ++result.defective;
      PlaceDefectiveFile(path, DefectTargetName(targetDir, result.defective, padWidth, path), mode,
                         result.moveList);
    }
    result.tested = i + 1;
    hooks.progress(result.tested, result.defective);
  }
  return result;
}

void WriteMoveLog(const std::string& logPath, const std::vector<std::string>& moveList) {
  std::string content;
  for (const auto& line : moveList) content += line + "\r\n";
  platform::WriteWholeFile(logPath, content.data(), content.size());
}

void UndoMoves(const std::string& logPath) {
  std::ifstream log(logPath, std::ios::binary);
  if (!log) return;
  auto readLine = [&log] {
    std::string line;
    std::getline(log, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  do {
    const std::string oldPath = readLine();
    const std::string newPath = readLine();
    platform::MoveFileNoReplace(newPath, oldPath);
  } while (log.good() && log.peek() != std::char_traits<char>::eof());
}

}  // namespace defects
