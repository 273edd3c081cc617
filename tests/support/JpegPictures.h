// Real JPEG pictures made and decoded with libjpeg, for checks that a cut leaves a picture that
// decodes as before.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct PictureKind {
  int width = 48;
  int height = 32;
  // Four components in the colour transform Adobe's APP14 segment announces, as image editors
  // save CMYK; else three of YCbCr with a JFIF header.
  bool ycck = false;
  bool progressive = false;
  // A restart marker after every this many rows of blocks; 0 for none.
  int restartRows = 0;
  // Segments written after the encoder's own headers: marker code and data.
  std::vector<std::pair<int, std::string>> segments = {};
  bool grey = false;
  // Colour at full resolution (4:4:4) instead of halved both ways (4:2:0).
  bool fullChroma = false;
  bool arithmetic = false;
  // A sequential picture whose components come in scans of their own instead of one interleaved
  // scan.
  bool scanPerComponent = false;
};

// A picture of noisy gradients, so that its entropy-coded data holds stuffed FF bytes.
std::string EncodePicture(const PictureKind& kind);

// A picture of the given grey samples (width × height, rows top to bottom) at a JPEG quality, with
// the segments (marker code and data) written after the encoder's own headers.
std::string EncodeGrey(int width, int height, const std::vector<std::uint8_t>& samples,
                       int quality = 95,
                       const std::vector<std::pair<int, std::string>>& segments = {});

// The samples a decoder gives for the picture, in the colour space it chooses by default.
std::vector<std::uint8_t> DecodePixels(const std::string& jpeg);

}  // namespace testsupport
