// The counterpart of Pictures.cpp in a build without the picture engines: every way into them is
// refused before a run starts, so that nothing is collected or moved for a command that cannot
// do its work.
#include "cli/Pictures.h"

#include "cli/Commands.h"
#include "platform/FileSystem.h"

namespace cli {
namespace {

std::string NoPictures(const std::string& asked) { return asked + ": " + kNoPicturesText; }

}  // namespace

void CheckPictureOptions(const Options& options) {
  if (options.command == Command::Similar) throw UsageError(NoPictures("similar"));
  if (options.decode) throw UsageError(NoPictures("--decode"));
  if (options.optimize != Optimize::None) throw UsageError(NoPictures("--optimize"));
}

// The run's error, should a caller come here past CheckPictureOptions.
std::unique_ptr<PictureDecoding> StartDecoding(const std::vector<std::string>&) {
  throw platform::FileError(NoPictures("--decode"));
}

std::function<reduce::RecodeResult(std::span<const std::uint8_t>, const reduce::RecodeSettings&)>
LosslessRecode() {
  throw platform::FileError(NoPictures("--optimize"));
}

// similar --help still answers, and says why the command is missing.
const char* SimilarUsage() {
  return "morvalen-cli similar: this build of morvalen-cli cannot decode pictures\n";
}

int RunSimilar(const Context& context) {
  context.Error(NoPictures("similar"));
  return kExitError;
}

}  // namespace cli
