/*
 * Puts the picture engines behind the command line's own types. StartDecoding hands a whole work
 * list to one ThoroughCheck, and Verdict turns its answer for an index into a DecodedFile, while
 * level names and the lossless re-encode are passed on to the similarity and reduction code.
 */
#include "cli/Pictures.h"

#include "cli/Output.h"
#include "defects/ThoroughCheck.h"
#include "similar/Grouping.h"

namespace cli {
namespace {

DecodedState StateOf(jpeg::PictureState state) {
  switch (state) {
    case jpeg::PictureState::Sound:
      return DecodedState::Sound;
    case jpeg::PictureState::Damaged:
      return DecodedState::Damaged;
    case jpeg::PictureState::NotJpeg:
      break;
  }
  return DecodedState::NotJpeg;
}

class ThoroughDecoding : public PictureDecoding {
 public:
  explicit ThoroughDecoding(const std::vector<std::string>& workList) : check_(workList) {}

  DecodedFile Verdict(std::size_t index) override {
    const jpeg::PictureVerdict& verdict = check_.Verdict(index);
    return {StateOf(verdict.state), jpeg::VerdictTextId(verdict), verdict.message.text};
  }

 private:
  defects::ThoroughCheck check_;
};

}  // namespace

void CheckPictureOptions(const Options& options) {
  similar::LevelName level;
  // Only the success of the lookup counts here; the level found is dropped. An empty name passes,
  // since ChosenLevel then takes the default.
  if (!options.level.empty() && !similar::LevelNamed(options.level, level))
    throw UsageError(Message(1805, options.languageOffset, {options.level}));
}

std::unique_ptr<PictureDecoding> StartDecoding(const std::vector<std::string>& workList) {
  return std::make_unique<ThoroughDecoding>(workList);
}

std::function<reduce::RecodeResult(std::span<const std::uint8_t>, const reduce::RecodeSettings&)>
LosslessRecode() {
  return reduce::RecodeLosslessly;
}

}  // namespace cli
