/*
 * Draws repeatable grey test pictures from a seed, derives reduced and turned copies from their
 * samples, and wraps the result as JPEG data. Samples lie row by row without padding, so the one
 * at (x, y) is at y * width + x, and each function here appends or reads them in that order.
 * Encoding comes last and can add an orientation tag, which tells a viewer how to turn the stored
 * pixels.
 */
#include "similar/ScenePictures.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/JpegPictures.h"

namespace testsupport {

GreySamples Scene(unsigned seed, int width, int height) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Blob {
    double x, y, radius, amplitude;
  };
  std::vector<Blob> blobs(8);
  for (Blob& b : blobs)
    b = {unit(random) * width, unit(random) * height, (0.08 + 0.2 * unit(random)) * width,
         (unit(random) - 0.5) * 260};
  const double slope = unit(random) - 0.5;
  GreySamples picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double value = 128 + slope * 80 * (x - y) / width;
      for (const Blob& b : blobs) {
        const double dx = x - b.x, dy = y - b.y;
        value += b.amplitude * std::exp(-(dx * dx + dy * dy) / (2 * b.radius * b.radius));
      }
      // Overlapping blobs can push the sum outside 0 to 255, and converting such a double to a
      // byte would be undefined, so it is clamped first.
      picture.samples.push_back(static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)));
    }
  }
  return picture;
}

// Averages blocks of 2 by 2, adding 2 to round to nearest: 10, 10, 10 and 12 give 44 / 4 = 11. An
// odd last row or column is dropped.
GreySamples Halved(const GreySamples& picture) {
  GreySamples half{picture.width / 2, picture.height / 2, {}};
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) {
      int sum = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          sum += picture.samples[(2 * y + dy) * picture.width + 2 * x + dx];
      half.samples.push_back(static_cast<std::uint8_t>((sum + 2) / 4));
    }
  return half;
}

// Columns become rows, the last column first, so the top right sample lands at the top left.
GreySamples TurnedLeft(const GreySamples& picture) {
  GreySamples turned{picture.height, picture.width, {}};
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x)
      turned.samples.push_back(picture.samples[x * picture.width + (picture.width - 1 - y)]);
  return turned;
}

std::string ExifWithOrientation(int orientation, bool bigEndian) {
  auto two = [bigEndian](int v) {
    const char high = static_cast<char>(v >> 8), low = static_cast<char>(v & 0xFF);
    return bigEndian ? std::string{high, low} : std::string{low, high};
  };
  auto four = [&two, bigEndian](int v) {
    return bigEndian ? two(v >> 16) + two(v & 0xFFFF) : two(v & 0xFFFF) + two(v >> 16);
  };
  // The tag's value is two bytes in a field of four, so it comes first and two zero bytes fill up
  // the rest in both byte orders. The whole takes 32 bytes.
  return std::string("Exif\0\0", 6) + (bigEndian ? "MM" : "II") + two(42) + four(8) + two(1) +
         two(0x0112) + two(3) + four(1) + two(orientation) + two(0) + four(0);
}

std::string Encoded(const GreySamples& picture, int quality, int orientation) {
  std::vector<std::pair<int, std::string>> segments;
  if (orientation != 0) segments.push_back({0xE1, ExifWithOrientation(orientation)});
  return EncodeGrey(picture.width, picture.height, picture.samples, quality, segments);
}

}  // namespace testsupport
