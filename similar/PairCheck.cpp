#include "similar/PairCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace similar {
namespace {

constexpr int kGrid = 24;
constexpr int kCells = kGrid * kGrid;
// A caption drawn over the lower part leaves this many rows of the grid as they were.
constexpr int kUpperRows = 16;
constexpr std::array<double, 6> kCrops{1.0, 0.96, 0.92, 0.88, 0.84, 0.80};
// A pair this alike needs no finer alignment.
constexpr double kAlikeEnough = 0.995;

using Grid = std::array<float, kCells>;

// Where each cell of the grid takes its pixels from, for one region of the small copy.
struct Sampling {
  std::vector<std::vector<std::pair<int, float>>> columns;
  std::vector<std::vector<std::pair<int, float>>> rows;
};

// The weights of source pixels [j, j + 1) in each of the grid's cells over [from, to).
std::vector<std::vector<std::pair<int, float>>> Weights(double from, double to) {
  std::vector<std::vector<std::pair<int, float>>> weights(kGrid);
  const double step = (to - from) / kGrid;
  for (int i = 0; i < kGrid; ++i) {
    const double begin = from + i * step, end = begin + step;
    for (int j = std::max(0, static_cast<int>(begin)); j < kThumbSide && j < end; ++j) {
      const double share = std::min<double>(end, j + 1) - std::max<double>(begin, j);
      if (share > 0) weights[i].push_back({j, static_cast<float>(share / step)});
    }
  }
  return weights;
}

struct Alignment {
  double crop;
  int dx;  // shift of the region in pixels of the small copy, -1, 0 or 1
  int dy;
};

Sampling SamplingOf(const Alignment& a) {
  constexpr double kHalf = kThumbSide / 2.0;
  const double half = kHalf * a.crop;
  // A shift never takes the region past the picture's edge.
  const double shift = std::min(1.0, kHalf - half);
  const double x = kHalf + a.dx * shift, y = kHalf + a.dy * shift;
  return {Weights(x - half, x + half), Weights(y - half, y + half)};
}

const Sampling& SamplingFor(std::size_t crop, int dx, int dy) {
  static const auto table = [] {
    std::vector<Sampling> samplings;
    for (const double crop : kCrops)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) samplings.push_back(SamplingOf({crop, dx, dy}));
    return samplings;
  }();
  return table[crop * 9 + (dy + 1) * 3 + (dx + 1)];
}

Grid Sample(const Thumb& thumb, const Sampling& sampling) {
  std::array<float, kThumbSide * kGrid> across{};
  for (int y = 0; y < kThumbSide; ++y)
    for (int i = 0; i < kGrid; ++i) {
      float sum = 0;
      for (const auto& [x, weight] : sampling.columns[i]) sum += thumb[y * kThumbSide + x] * weight;
      across[y * kGrid + i] = sum;
    }
  Grid grid{};
  for (int i = 0; i < kGrid; ++i)
    for (const auto& [y, weight] : sampling.rows[i])
      for (int x = 0; x < kGrid; ++x) grid[i * kGrid + x] += across[y * kGrid + x] * weight;
  return grid;
}

// The correlation of the first `rows` rows of two grids. Flat grids (a sky, a wall) correlate
// only by noise, so two flat ones are alike when their grey is, and a flat one is like no other.
double Correlation(const Grid& a, const Grid& b, int rows) {
  const int n = rows * kGrid;
  double meanA = 0, meanB = 0;
  for (int i = 0; i < n; ++i) {
    meanA += a[i];
    meanB += b[i];
  }
  meanA /= n;
  meanB /= n;
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < n; ++i) {
    const double da = a[i] - meanA, db = b[i] - meanB;
    ab += da * db;
    aa += da * da;
    bb += db * db;
  }
  constexpr double kFlat = 4.0, kSameGrey = 12.0;
  if (aa < kFlat * n || bb < kFlat * n)
    return aa < kFlat * n && bb < kFlat * n && std::abs(meanA - meanB) < kSameGrey ? 1.0 : 0.0;
  return ab / std::sqrt(aa * bb);
}

double Alike(const Grid& region, const Grid& whole) {
  return std::max(Correlation(region, whole, kGrid), Correlation(region, whole, kUpperRows));
}

// The best correlation of all of the smaller picture with a centre region of `larger`: each crop
// centred first, then the best crop shifted by a pixel each way.
double BestInside(const Thumb& larger, const Grid& whole) {
  double best = -1;
  std::size_t bestCrop = 0;
  for (std::size_t c = 0; c < kCrops.size() && best < kAlikeEnough; ++c) {
    const double alike = Alike(Sample(larger, SamplingFor(c, 0, 0)), whole);
    if (alike > best) {
      best = alike;
      bestCrop = c;
    }
  }
  if (bestCrop == 0) return best;
  for (int dy = -1; dy <= 1 && best < kAlikeEnough; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx != 0 || dy != 0)
        best = std::max(best, Alike(Sample(larger, SamplingFor(bestCrop, dx, dy)), whole));
  return best;
}

}  // namespace

double Resemblance(const Thumb& a, const Thumb& b) {
  const Sampling& whole = SamplingFor(0, 0, 0);
  const double inA = BestInside(a, Sample(b, whole));
  return inA >= kAlikeEnough ? inA : std::max(inA, BestInside(b, Sample(a, whole)));
}

bool ShapesAgree(std::uint32_t widthA, std::uint32_t heightA, std::uint32_t widthB,
                 std::uint32_t heightB, double tolerance) {
  if (heightA == 0 || heightB == 0 || widthA == 0 || widthB == 0) return false;
  const double ratio =
      (static_cast<double>(widthA) * heightB) / (static_cast<double>(widthB) * heightA);
  return std::abs(std::log(ratio)) <= std::log1p(tolerance);
}

}  // namespace similar
