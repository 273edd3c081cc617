/*
 * Turns the bytes of a JPEG into the signature that the similarity search compares. SignatureOf
 * decodes a reduced grey copy, turns it upright, and cuts regions out of it that are averaged down
 * to small squares; four of these squares become 64-bit hashes and one is kept as the small copy.
 * A picture that does not decode completely gives no signature. Apart from two tables that DctHash
 * builds on its first call and then only reads, nothing is kept between calls.
 */
#include "similar/PictureHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "jpeg/LibJpeg.h"
#include "jpeg/Orientation.h"

namespace similar {
namespace {

// The library's 1/8 scale is taken unless it leaves fewer pixels than this on the shorter side;
// a camera picture always has enough, a small web picture is decoded a step larger.
constexpr int kMinDecodedSide = kThumbSide;

// The hash is taken from the lowest frequencies of a DCT of the picture at this size.
constexpr int kDctSide = 32;
// Frequencies 0 to 8 each way give 81 pairs, 80 without the mean. With 8 there would be only 63,
// too few for the 64 bits, and the loop in HashFrequencies would never fill its array.
constexpr int kLowFrequencies = 9;

// Pixel (x, y) lies at y * width + x, without padding between rows.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;
};

// ---- orientation and resampling ------------------------------------------------------------

// The picture as shown: the stored rows turned and mirrored as the orientation tag says.
GreyPicture Oriented(const jpeg::ScaledPicture& stored, int orientation) {
  // Goes over the shown pixels and looks up the stored one for each, so every shown pixel is set
  // exactly once. Orientations 5 to 8 swap width and height. With 6 and a stored picture of 4 × 3,
  // the shown one is 3 × 4: its top left pixel comes from stored (0, 2) and its top right one from
  // stored (0, 0), a quarter turn clockwise.
  const int w = stored.width, h = stored.height;
  const bool turned = orientation >= 5;
  GreyPicture shown{turned ? h : w, turned ? w : h, {}};
  shown.pixels.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      // Reads one value per pixel, which is why SignatureOf turns away a decode of more than one
      // channel.
      shown.pixels[static_cast<std::size_t>(y) * shown.width + x] =
          stored.pixels[static_cast<std::size_t>(sy) * w + sx];
    }
  }
  return shown;
}

// The share of each source pixel [j, j + 1) in each output pixel of the interval [from, to).
struct Tap {
  int source;
  float weight;
};
// Works on one axis; Resample calls it for columns and for rows. The weights of each output pixel
// add up to 1. Five source pixels taken to two: the step is 2.5, so output 0 covers pixels 0 and 1
// and half of 2, with weights 0.4, 0.4 and 0.2. `sourceCount` must be at least 1.
std::vector<std::vector<Tap>> Taps(double from, double to, int outCount, int sourceCount) {
  std::vector<std::vector<Tap>> taps(outCount);
  const double step = (to - from) / outCount;
  for (int i = 0; i < outCount; ++i) {
    const double begin = from + i * step, end = begin + step;
    // The clamps keep both ends inside the source, and `last` never falls before `first`, even for
    // an interval past the edge.
    const int first = std::clamp(static_cast<int>(std::floor(begin)), 0, sourceCount - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(end)) - 1, first, sourceCount - 1);
    double total = 0;
    for (int j = first; j <= last; ++j) {
      const double share = std::min<double>(end, j + 1) - std::max<double>(begin, j);
      if (share <= 0) continue;
      taps[i].push_back({j, static_cast<float>(share)});
      total += share;
    }
    // An interval that is empty or lies wholly outside the source takes the nearest pixel instead
    // of dividing by zero.
    if (total <= 0) {
      taps[i] = {{first, 1.0F}};
      continue;
    }
    // Divided by what was really covered, not by the step: an interval reaching over the edge is
    // averaged from its inner part and does not darken.
    for (Tap& tap : taps[i]) tap.weight = static_cast<float>(tap.weight / total);
  }
  return taps;
}

// The 64 lowest frequencies but the mean, lowest first, as the hash's bits.
std::array<std::pair<int, int>, 64> HashFrequencies() {
  // Goes diagonal by diagonal: bit 0 is (0, 1), bit 1 is (1, 0), bit 2 is (0, 2). Diagonals 1 to
  // 10 give 59 pairs, and the last five come from diagonal 11. The order fixes what each bit
  // means, so hashes made with another order cannot be compared with these.
  std::array<std::pair<int, int>, 64> order{};
  std::size_t n = 0;
  for (int sum = 1; n < order.size(); ++sum)
    for (int u = 0; u <= sum && n < order.size(); ++u)
      if (u < kLowFrequencies && sum - u < kLowFrequencies) order[n++] = {u, sum - u};
  return order;
}

// `square` holds kDctSide rows of kDctSide values. Each bit tells whether one coefficient lies
// above the median of all 64, so more contrast leaves the bits alone, and so does more brightness,
// which goes into the mean that is left out.
std::uint64_t DctHash(const std::vector<float>& square) {
  static const auto cosines = [] {
    std::array<std::array<float, kDctSide>, kLowFrequencies> table{};
    // The usual scale factors of the DCT are missing. They differ for frequency 0, so adding them
    // could change bits, and stored hashes would no longer match.
    for (int u = 0; u < kLowFrequencies; ++u)
      for (int x = 0; x < kDctSide; ++x)
        table[u][x] =
            static_cast<float>(std::cos(std::numbers::pi * (2 * x + 1) * u / (2.0 * kDctSide)));
    return table;
  }();
  static const auto frequencies = HashFrequencies();
  // Rows are transformed first and columns after, about 11,000 multiplications instead of the
  // 65,000 that 64 direct sums over the square would take.
  std::array<std::array<float, kLowFrequencies>, kDctSide> rows{};
  for (int y = 0; y < kDctSide; ++y)
    for (int u = 0; u < kLowFrequencies; ++u) {
      float sum = 0;
      for (int x = 0; x < kDctSide; ++x) sum += square[y * kDctSide + x] * cosines[u][x];
      rows[y][u] = sum;
    }
  std::array<float, 64> coefficients{};
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const auto [u, v] = frequencies[i];
    float sum = 0;
    for (int y = 0; y < kDctSide; ++y) sum += rows[y][u] * cosines[v][y];
    coefficients[i] = sum;
  }
  // A copy, because nth_element reorders its input and the bits need the coefficients in their own
  // order.
  std::array<float, 64> sorted = coefficients;
  std::nth_element(sorted.begin(), sorted.begin() + 32, sorted.end());
  // The 33rd smallest of the 64 values. As only greater ones set a bit, at most 31 bits are set;
  // equal coefficients, as in an all-black square, give the hash 0.
  const float median = sorted[32];
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < coefficients.size(); ++i)
    if (coefficients[i] > median) hash |= std::uint64_t{1} << i;
  return hash;
}

// The share of the picture's height that the upper-part hash covers.
constexpr double kUpperPart = 0.8;

// The edges are shares of the width and height. The region is squeezed to a square whatever its
// shape, so shape does not enter the hashes.
std::vector<float> Region(const GreyPicture& picture, double left, double top, double right,
                          double bottom, int side) {
  return Resample(picture.pixels.data(), picture.width, picture.height, picture.width * left,
                  picture.height * top, picture.width * right, picture.height * bottom, side, side);
}

// `crop` is the share kept of each side: 0.92 leaves a margin of 0.04, so columns 10 to 240 of a
// picture 250 wide.
std::vector<float> CentreCrop(const GreyPicture& picture, double crop, int side) {
  const double margin = (1 - crop) / 2;
  return Region(picture, margin, margin, 1 - margin, 1 - margin, side);
}

// The library fills the rows of a file that ends early with grey: a hash of them would be of a
// picture nobody sees.
bool CutShort(const jpeg::LibReport& report) {
  return std::any_of(report.warnings.begin(), report.warnings.end(),
                     [](const jpeg::LibMessage& m) { return m.code == JWRN_JPEG_EOF; });
}

}  // namespace

// Averages along the rows first and then down the columns, which gives the same as weighing each
// output pixel's area at once, with far fewer multiplications.
std::vector<float> Resample(const float* pixels, int width, int height, double x0, double y0,
                            double x1, double y1, int outWidth, int outHeight) {
  const auto columns = Taps(x0, x1, outWidth, width);
  const auto rows = Taps(y0, y1, outHeight, height);
  std::vector<float> across(static_cast<std::size_t>(height) * outWidth);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < outWidth; ++i) {
      float sum = 0;
      for (const Tap& tap : columns[i]) sum += pixels[y * width + tap.source] * tap.weight;
      across[y * outWidth + i] = sum;
    }
  std::vector<float> out(static_cast<std::size_t>(outWidth) * outHeight);
  for (int i = 0; i < outHeight; ++i)
    for (int x = 0; x < outWidth; ++x) {
      float sum = 0;
      for (const Tap& tap : rows[i]) sum += across[tap.source * outWidth + x] * tap.weight;
      out[i * outWidth + x] = sum;
    }
  return out;
}

std::optional<PictureSignature> SignatureOf(std::span<const std::uint8_t> bytes) {
  jpeg::ScaledPicture stored = jpeg::DecodeScaled(bytes, kMinDecodedSide, true, {},
                                                  jpeg::ProgressiveScans::UntilMeansComplete);
  // The row count alone does not show a file that ends early, since the library fills up the
  // missing rows; CutShort finds those by the warning.
  if (stored.width == 0 || stored.height == 0 || stored.rowsDecoded != stored.height ||
      stored.channels != 1 || CutShort(stored.report))
    return std::nullopt;
  const int orientation = jpeg::ExifOrientation(bytes);
  const GreyPicture shown = Oriented(stored, orientation);
  PictureSignature signature;
  const bool turned = orientation >= 5;
  // The size is that of the full picture, not of the reduced decode: 4000 × 3000 stored with
  // orientation 6 becomes 3000 × 4000.
  signature.width = static_cast<std::uint32_t>(turned ? stored.fullHeight : stored.fullWidth);
  signature.height = static_cast<std::uint32_t>(turned ? stored.fullWidth : stored.fullHeight);
  // A change to the regions, the resampling or the hash gives other values for the same file;
  // kHashVersion must then be raised, or cached signatures would be compared with new ones.
  signature.hashes[kWhole] = DctHash(CentreCrop(shown, 1.0, kDctSide));
  signature.hashes[kCentre92] = DctHash(CentreCrop(shown, 0.92, kDctSide));
  signature.hashes[kCentre85] = DctHash(CentreCrop(shown, 0.85, kDctSide));
  signature.hashes[kUpper] = DctHash(Region(shown, 0, 0, 1, kUpperPart, kDctSide));
  const std::vector<float> thumb = CentreCrop(shown, 1.0, kThumbSide);
  for (std::size_t i = 0; i < thumb.size(); ++i)
    signature.thumb[i] = static_cast<std::uint8_t>(std::clamp(std::lround(thumb[i]), 0L, 255L));
  return signature;
}

}  // namespace similar
