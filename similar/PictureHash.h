// What the similarity search keeps of one picture: perceptual hashes of the picture as it is shown
// (its orientation tag applied) and a small grey copy to check a candidate pair on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace similar {

// The small copy: the whole picture, squeezed to a square, one byte of grey per pixel.
inline constexpr int kThumbSide = 32;
using Thumb = std::array<std::uint8_t, kThumbSide * kThumbSide>;

// 64-bit hashes of the whole picture, of two centre crops, so that a cropped copy lands near the
// crop of its original that shows what it shows, and of the upper part, which a caption over the
// lower part leaves as it was.
enum Variant : std::size_t { kWhole, kCentre92, kCentre85, kUpper, kHashVariants };
using Hashes = std::array<std::uint64_t, kHashVariants>;

// Stored with every cached hash: a cache row of another kind or version is computed again.
inline constexpr int kHashKind = 1;
inline constexpr int kHashVersion = 1;

struct PictureSignature {
  // As the picture is shown, after its orientation.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Hashes hashes{};
  Thumb thumb{};
};

// The signature of a JPEG picture, from a decode at 1/8 of its size where that still leaves
// enough pixels; nothing when the picture does not decode whole.
std::optional<PictureSignature> SignatureOf(std::span<const std::uint8_t> bytes);

// The region [x0, x1) × [y0, y1) of a grey picture, resampled to width × height by averaging
// each output pixel's area.
std::vector<float> Resample(const float* pixels, int width, int height, double x0, double y0,
                            double x1, double y1, int outWidth, int outHeight);

}  // namespace similar
