#include "app/ProgramState.h"

#include "app/IniFile.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

namespace app {

std::uint8_t LanguageIndexOf(std::int32_t languageOffset) {
  switch (languageOffset) {
    case kEnglishOffset:
      return 1;
    case kDutchOffset:
      return 2;
    default:
      return 0;
  }
}

std::string MoveLogName(const std::string& name) {
  std::string fileName = platform::FileNameOf(name);
  if (fileName.empty() || fileName == "." || fileName == "..") return kDefaultLogFileName;
  // A move run replaces its log: under the name of one of the program's own files it would
  // replace that file.
  for (const char* own : {kSettingsFileName, kScratchFileName, kHelpFileName, kDefectFolderName})
    if (platform::MatchesMask(fileName, own)) return kDefaultLogFileName;
  return fileName;
}

void ReadSettings(ProgramState& state) {
  const IniFile settings(state.SettingsFilePath());
  // A first run that searches recursively must not walk the whole system: without a start
  // folder, or with an empty one, the tree starts in the user's home folder.
  const std::string start = settings.ReadString(kSettingsSection, "Startverzeichnis", "");
  state.StartDir = start.empty() ? platform::HomeFolder() : platform::WithSeparator(start);
  state.LogFileName =
      MoveLogName(settings.ReadString(kSettingsSection, "Protokolldatei", kDefaultLogFileName));
  state.LastAction =
      static_cast<std::uint8_t>(settings.ReadInteger(kSettingsSection, "LetzteAktion", 0) & 0xFF);
  state.LanguageOffset = settings.ReadInteger(kSettingsSection, "Sprache", kGermanOffset);
  state.ShowLanguageAtStart = settings.ReadBool(kSettingsSection, "Sprachwahl", true);
  state.LanguageIndex = LanguageIndexOf(state.LanguageOffset);
  state.OptimisePictureData = settings.ReadBool(kSettingsSection, kOptimisePictureDataKey, false);
  state.OptimiseThoroughly = settings.ReadBool(kSettingsSection, kOptimiseThoroughlyKey, false);
}

std::string PrepareProgramFiles(ProgramState& state) {
  std::string error;
  state.ScratchFilePath = state.ProgramDir + kScratchFileName;
  try {
    platform::EnsureFileExists(state.ScratchFilePath);
  } catch (const platform::FileError& e) {
    error = e.what();
  }
  state.DefectTargetDir = state.ProgramDir + kDefectFolderName + platform::kSeparator;
  platform::CreateFolders(state.DefectTargetDir);
  return error;
}

void SaveLastAction(const ProgramState& state) {
  IniFile(state.SettingsFilePath())
      .WriteInteger(kSettingsSection, "LetzteAktion", state.LastAction);
}

std::string Blanks(std::uint8_t n) { return std::string(static_cast<std::size_t>(n) + 1, ' '); }

}  // namespace app
