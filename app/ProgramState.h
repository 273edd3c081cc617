// The program-wide state every job reads, and the start-up steps that need no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* kSettingsFileName = "Morvalen.ini";
inline constexpr const char* kSettingsSection = "Optionen";
inline constexpr const char* kScratchFileName = "ZSpeicher.mrv";
inline constexpr const char* kHelpFileName = "Morvalen.hlp";
inline constexpr const char* kDefectFolderName = "Defekt";
inline constexpr const char* kDefaultLogFileName = "MorvalenProto.txt";
// The settings of the lossless re-encode of the picture data.
inline constexpr const char* kOptimisePictureDataKey = "BilddatenOptimieren";
inline constexpr const char* kOptimiseThoroughlyKey = "GruendlichOptimieren";

inline constexpr std::int32_t kGermanOffset = 0;
inline constexpr std::int32_t kEnglishOffset = 10000;
inline constexpr std::int32_t kDutchOffset = 20000;

struct ProgramState {
  std::string ProgramDir;  // folder of the program file, ending with the separator
  std::string StartDir;
  std::string LogFileName;
  std::uint8_t LastAction = 0;  // 1: the last defect run moved files and the move log lists them
  std::int32_t LanguageOffset = kGermanOffset;
  std::uint8_t LanguageIndex = 0;
  bool ShowLanguageAtStart = true;
  std::string ScratchFilePath;
  std::string DefectTargetDir;
  bool OptimisePictureData = false;  // the reduce tab's fourth check box
  bool OptimiseThoroughly = false;   // the options dialog's level of that re-encode
  bool DefectResultShown = false;
  bool DupResultShown = false;
  bool SimilarResultShown = false;

  // The run state shared by the jobs.
  std::vector<std::string> WorkList;
  std::string CurrentDir;
  std::int32_t FileCount = 0;
  bool CancelRequested = false;

  std::string SettingsFilePath() const { return ProgramDir + kSettingsFileName; }
  std::string MoveLogPath() const { return ProgramDir + LogFileName; }
};

// 0 German, 1 English, 2 Dutch; any other offset gives 0.
std::uint8_t LanguageIndexOf(std::int32_t languageOffset);

// The move log always lies in the program folder: of a name typed or found in the settings only
// the part after the last separator counts. A name that leaves no file name ("", "logs/", ".",
// "..") gives the default name, since no move run may go without its log.
std::string MoveLogName(const std::string& name);

// The settings of section "Optionen" into the state, the language index derived.
void ReadSettings(ProgramState& state);

// Creates the scratch file when missing (an existing one stays untouched), then the default
// target folder with its parents. Returns the error text when the scratch file can be neither
// found nor made, else the empty string; a target folder that cannot be made is passed over.
std::string PrepareProgramFiles(ProgramState& state);

// Writes LetzteAktion; throws platform::FileError when the settings file cannot be written.
void SaveLastAction(const ProgramState& state);

// A text of n + 1 blanks.
std::string Blanks(std::uint8_t n);

}  // namespace app
