// Groups of similar pictures from their hashes: near neighbours through an index, then groups in
// which every member is near the picture that is kept, so that no chain of small steps joins two
// pictures that are far apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "similar/PictureHash.h"

namespace similar {

// What the grouping knows of a picture.
struct PictureEntry {
  Hashes hashes{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t bytes = 0;
  std::int64_t modifiedNs = 0;
};

// How near two pictures must be to share a group.
struct Level {
  int distance = 0;           // most hash bits in which the nearest variants differ
  double resemblance = 0;     // least resemblance of the small copies (see Resemblance)
  double shapeTolerance = 0;  // most the shapes (width to height) may differ, 0.1 for 10 %
};

enum class LevelName { NearlyIdentical, Similar, LooselySimilar };
Level LevelOf(LevelName name);
// The level named "nearly", "similar" or "loose"; false for any other name.
bool LevelNamed(std::string_view name, LevelName& level);

// The largest distance a level may ask for: beyond it the index would look at nearly everything.
inline constexpr int kLargestDistance = 24;

// The fewest bits in which the pictures' hashes differ, the whole of one against the whole or a
// centre crop of the other, or the upper parts of both.
int PairDistance(const Hashes& a, const Hashes& b);

// A pair of pictures (the lower index first) and their PairDistance.
struct NearPair {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  int distance = 0;
  auto operator<=>(const NearPair&) const = default;
};

// Every pair whose whole pictures or upper parts lie within `distance` of each other, or where
// a crop of one lies within a narrower distance of the whole of the other, each once, in order.
// Found without comparing every pair: the hashes of the whole pictures and of their upper parts
// are indexed by each of their four 16-bit quarters (two hashes within distance d agree within
// d / 4 bits on at least one quarter), and the pictures are taken in the index's own order, so
// that the runs of the index are read nearly front to back. On `threads` threads (0: one per
// core); a set `stop` ends the search early with no pairs.
std::vector<NearPair> NearPairs(const std::vector<PictureEntry>& pictures, int distance,
                                int threads, const std::atomic<bool>& stop);

struct GroupMember {
  std::size_t picture = 0;
  int distance = 0;        // to the group's first picture; 0 for the first itself
  double resemblance = 1;  // with the group's first picture
};
// The picture to keep first: most pixels, then the larger file, then the older one.
using Group = std::vector<GroupMember>;

// The resemblance of two pictures' small copies (see Resemblance), asked of candidate pairs only.
using PairResemblance = std::function<double(std::size_t keep, std::size_t other)>;

// Groups the pictures at `level`: the pictures are taken in the order in which they are kept, and
// each one not yet in a group gathers the pictures not yet in one that pass the level. Those are
// looked for among its pairs of NearPairs within 7 bits (a wider search would visit hundreds of
// runs of the index per picture) and their pairs in turn, so that a picture farther away is
// found through a copy both are near to; each is then measured against the first alone. Groups
// come in the order of their first pictures, members in the order they would be kept. The index
// is searched on `threads` threads (0: one per core); a set `stop` ends the search early with no
// groups.
std::vector<Group> GroupPictures(const std::vector<PictureEntry>& pictures, const Level& level,
                                 const PairResemblance& resemblance, int threads,
                                 const std::atomic<bool>& stop);

// Whether picture a is kept before picture b.
bool KeptBefore(const PictureEntry& a, const PictureEntry& b);

}  // namespace similar
