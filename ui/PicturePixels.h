// The program's pictures as the build compiles them in (resources/PicturePixels.cpp makes them
// from resources/pictures/NAME-SIZE.png): pixels that need no decoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ui {

struct PicturePixels {
  const char* name;
  int size;  // width and height
  // Premultiplied ARGB, 0xAARRGGBB in the machine's own byte order, row by row.
  const std::uint32_t* pixels;
};

extern const PicturePixels kPicturePixels[];
extern const std::size_t kPicturePixelsCount;

}  // namespace ui
