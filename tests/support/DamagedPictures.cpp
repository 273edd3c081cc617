/*
 * Derives damaged and unusual JPEG files from an encoded one by editing its bytes, without
 * decoding anything. Scans are found by their FF DA marker, and each function returns a new
 * string, so the caller's picture stays whole.
 */
#include "support/DamagedPictures.h"

#include <cstdint>

#include "support/JpegPictures.h"

namespace testsupport {

std::string CameraPicture(bool progressive) {
  return EncodePicture({.width = 320, .height = 240, .progressive = progressive});
}

std::string Overwritten(std::string jpeg, std::size_t at, std::size_t length) {
  // A fixed start value gives the same noise in every run. The top byte is taken because the low
  // bits of such a generator repeat quickly.
  std::uint32_t noise = 7;
  for (std::size_t i = at; i < at + length; ++i) {
    noise = noise * 1103515245 + 12345;
    jpeg[i] = static_cast<char>(noise >> 24);
  }
  return jpeg;
}

std::string MiddleOverwritten(const std::string& jpeg) {
  return Overwritten(jpeg, jpeg.size() / 2, 512);
}

std::string ZeroedTail(std::string jpeg) {
  // Of 1000 bytes the last 100 become zero, the end-of-image marker among them.
  const std::size_t tenth = jpeg.size() / 10;
  jpeg.replace(jpeg.size() - tenth, tenth, tenth, '\0');
  return jpeg;
}

std::string LastScanLeftOut(std::string jpeg) {
  // Needs a picture that ends with its two-byte end marker; those two bytes are spared.
  const std::size_t lastScan = jpeg.rfind("\xFF\xDA");
  return jpeg.erase(lastScan, jpeg.size() - 2 - lastScan);
}

std::string ThousandsOfScans(const std::string& jpeg) {
  const std::size_t first = jpeg.find("\xFF\xDA");
  // Needs at least two scans. Tables standing between them are repeated along with the first.
  const std::size_t second = jpeg.find("\xFF\xDA", first + 2);
  const std::string scan = jpeg.substr(first, second - first);
  std::string many = jpeg.substr(0, second);
  for (int i = 0; i < 5000; ++i) many += scan;
  return many + jpeg.substr(second);
}

std::string MotionPhoto(const std::string& jpeg) {
  // The length is given because the literal starts with zero bytes, at which a plain conversion
  // would stop.
  const std::string video = std::string(
                                "\x00\x00\x00\x18"
                                "ftypmp42",
                                12) +
                            "\xFF\xD9" + std::string(jpeg.size() * 3, '\x5A');
  return jpeg + video;
}

}  // namespace testsupport
