// What morvalen-cli does with the picture data itself: check --decode, strip --optimize and the
// options of similar. Pictures.cpp does it where the build has the picture engines (libjpeg and
// SQLite); NoPictures.cpp stands in for it elsewhere and refuses all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "reduce/LosslessRecode.h"

namespace cli {

// The words of the refusal a build without the picture engines gives.
inline constexpr const char* kNoPicturesText = "this build of morvalen-cli cannot decode pictures";

// Throws UsageError for picture options the build cannot honour: with the picture engines a
// similarity level of no known name, without them every option that needs pictures decoded.
void CheckPictureOptions(const Options& options);

enum class DecodedState { Sound, Damaged, NotJpeg };

// The verdict of check --decode on one file.
struct DecodedFile {
  DecodedState state = DecodedState::Sound;
  std::int32_t reasonTextId = 0;  // the catalogue text of the damage, or that it is no JPEG
  std::string libraryText;        // the decoder's own words (English), empty where it said none
};

// The files of a work list decoded ahead of the caller on every core.
class PictureDecoding {
 public:
  virtual ~PictureDecoding() = default;
  // Waits for the file at `index` of the work list.
  virtual DecodedFile Verdict(std::size_t index) = 0;
};

std::unique_ptr<PictureDecoding> StartDecoding(const std::vector<std::string>& workList);

// The lossless re-encode that strip --optimize hands the reduction run.
std::function<reduce::RecodeResult(std::span<const std::uint8_t>, const reduce::RecodeSettings&)>
LosslessRecode();

}  // namespace cli
