/*
 * Builds small JPEGs around a hand-made Exif directory and checks which orientation is read from
 * them. Exif makes the segment's content, WithApp1 wraps it into a picture, and Bytes lends that
 * picture to the reader as a span. Where the table offers no usable orientation, the expected
 * answer is 1.
 */
#include "jpeg/Orientation.h"

#include <gtest/gtest.h>

#include <string>

#include "support/JpegPictures.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& jpeg) {
  return {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()};
}

// An Exif segment's content whose first directory holds one entry.
std::string Exif(bool little, std::uint16_t tag, std::uint16_t type, std::uint16_t value) {
  const auto word = [little](std::uint16_t w) {
    return little ? std::string{char(w & 0xFF), char(w >> 8)}
                  : std::string{char(w >> 8), char(w & 0xFF)};
  };
  const auto longWord = [&](std::uint32_t l) {
    return little ? word(l & 0xFFFF) + word(l >> 16) : word(l >> 16) + word(l & 0xFFFF);
  };
  // The directory starts at offset 8, counted from the byte-order mark: 2 bytes of mark, 2 for 42,
  // 4 for the offset. A short fills the first half of the four-byte value field, so the padding
  // word follows it in both byte orders.
  return std::string("Exif\0\0", 6) + (little ? "II" : "MM") + word(42) + longWord(8) + word(1) +
         word(tag) + word(type) + longWord(1) + word(value) + word(0) + longWord(0);
}

std::string WithApp1(const std::string& content) {
  return testsupport::EncodePicture({.segments = {{0xE1, content}}});
}

TEST(ExifOrientation, ReadsTheOrientationInEitherByteOrder) {
  struct Case {
    const char* name;
    std::string jpeg;
    int orientation;
  };
  // The cut at 20 bytes ends right after the type: 6 + 8 + 2 + 2 + 2.
  const Case cases[] = {
      {"little-endian", WithApp1(Exif(true, 0x0112, 3, 6)), 6},
      {"big-endian", WithApp1(Exif(false, 0x0112, 3, 8)), 8},
      {"mirrored", WithApp1(Exif(false, 0x0112, 3, 5)), 5},
      {"no Exif segment", testsupport::EncodePicture({}), 1},
      {"another tag", WithApp1(Exif(true, 0x010F, 3, 6)), 1},
      {"not a short", WithApp1(Exif(true, 0x0112, 4, 6)), 1},
      {"out of range", WithApp1(Exif(true, 0x0112, 3, 9)), 1},
      {"directory cut short", WithApp1(Exif(true, 0x0112, 3, 6).substr(0, 20)), 1},
      {"XMP, not Exif", WithApp1("http://ns.adobe.com/xap/1.0/"), 1},
      {"no picture", "\xFF\xD8\xFF", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jpeg::ExifOrientation(Bytes(c.jpeg)), c.orientation) << c.name;
}

}  // namespace
