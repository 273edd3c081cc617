// Grey pictures of made-up scenes for the similarity tests, and the copies users make of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct GreySamples {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> samples;
};

// Soft shapes over a gradient, different for every seed.
GreySamples Scene(unsigned seed, int width = 256, int height = 192);
// The picture at half its width and height.
GreySamples Halved(const GreySamples& picture);
// The picture turned a quarter to the left, as a camera held upright stores it.
GreySamples TurnedLeft(const GreySamples& picture);

// An Exif segment's data holding only the orientation tag, in the byte order asked for.
std::string ExifWithOrientation(int orientation, bool bigEndian = true);

// The picture as a JPEG file at a quality, with an orientation tag when it is not 0.
std::string Encoded(const GreySamples& picture, int quality = 92, int orientation = 0);

}  // namespace testsupport
