#include "similar/Grouping.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <span>
#include <thread>

#include "platform/Processors.h"
#include "similar/PairCheck.h"

namespace similar {
namespace {

constexpr int kQuarterBits = 16;
constexpr std::uint32_t kQuarterValues = std::uint32_t{1} << kQuarterBits;
// The index is searched this far (one bit in a quarter): any farther and each lookup visits
// hundreds of buckets.
constexpr int kIndexDistance = 7;
// The crops are looked up only where a quarter agrees exactly: they are half of all lookups, and
// a cropped copy is mostly found next to another copy as well (see Candidates).
constexpr int kCropLookupDistance = 3;

std::uint32_t Quarter(std::uint64_t hash, int quarter) {
  return static_cast<std::uint32_t>(hash >> (quarter * kQuarterBits)) & (kQuarterValues - 1);
}

// Every 16-bit mask of at most `bits` bits set, fewest first.
std::span<const std::uint32_t> MasksUpTo(int bits) {
  struct Table {
    std::vector<std::uint32_t> masks;
    std::array<std::size_t, kQuarterBits + 2> ends{};  // where the masks of each count end
  };
  static const Table table = [] {
    Table t;
    for (std::uint32_t mask = 0; mask < kQuarterValues; ++mask) ++t.ends[std::popcount(mask) + 1];
    std::partial_sum(t.ends.begin(), t.ends.end(), t.ends.begin());
    t.masks.resize(kQuarterValues);
    std::array<std::size_t, kQuarterBits + 2> fill = t.ends;
    for (std::uint32_t mask = 0; mask < kQuarterValues; ++mask)
      t.masks[fill[std::popcount(mask)]++] = mask;
    return t;
  }();
  return {table.masks.data(), table.ends[std::clamp(bits, 0, kQuarterBits) + 1]};
}

// The hashes of one variant sorted by one quarter: a run per value of the quarter.
class QuarterIndex {
 public:
  struct Member {
    std::uint64_t hash;
    std::uint32_t picture;
  };

  QuarterIndex(const std::vector<PictureEntry>& pictures, Variant variant, int quarter)
      : quarter_(quarter), starts_(kQuarterValues + 1, 0), members_(pictures.size()) {
    for (const PictureEntry& p : pictures) ++starts_[Quarter(p.hashes[variant], quarter) + 1];
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
    std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::uint64_t hash = pictures[i].hashes[variant];
      members_[fill[Quarter(hash, quarter)]++] = {hash, static_cast<std::uint32_t>(i)};
    }
  }

  const std::vector<Member>& Members() const { return members_; }

  // Calls found(member) for each member whose quarter differs from the hash's in at most
  // `within` / 4 bits and whose hash is within `within` of it.
  template <typename Found>
  void Look(std::uint64_t hash, int within, Found&& found) const {
    const std::uint32_t value = Quarter(hash, quarter_);
    for (const std::uint32_t mask : MasksUpTo(within / 4)) {
      const std::uint32_t bucket = value ^ mask;
      for (std::uint32_t m = starts_[bucket]; m < starts_[bucket + 1]; ++m)
        if (std::popcount(hash ^ members_[m].hash) <= within) found(members_[m]);
    }
  }

 private:
  int quarter_;
  std::vector<std::uint32_t> starts_;
  std::vector<Member> members_;
};

// Runs work(begin, end, pairs) over [0, count) in chunks on a few threads and gathers the pairs.
template <typename Work>
void InParallel(std::size_t count, int threads, const std::atomic<bool>& stop, Work&& work,
                std::vector<NearPair>& pairs) {
  std::vector<std::vector<NearPair>> found(
      static_cast<std::size_t>(platform::ThreadsToUse(threads)));
  std::atomic<std::size_t> next = 0;
  constexpr std::size_t kChunk = 4096;
  auto run = [&](std::vector<NearPair>& mine) {
    for (std::size_t begin; !stop && (begin = next.fetch_add(kChunk)) < count;)
      work(begin, std::min(count, begin + kChunk), mine);
  };
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < found.size(); ++t) pool.emplace_back(run, std::ref(found[t]));
    run(found[0]);
  }
  for (auto& part : found) pairs.insert(pairs.end(), part.begin(), part.end());
}

NearPair Ordered(std::uint32_t a, std::uint32_t b) { return {std::min(a, b), std::max(a, b), 0}; }

// The pictures near each picture, in one array: a vector of its own for each would cost more
// than the few neighbours most pictures have.
class Neighbours {
 public:
  Neighbours(const std::vector<NearPair>& pairs, std::size_t pictures) : starts_(pictures + 1, 0) {
    for (const NearPair& pair : pairs) {
      ++starts_[pair.low + 1];
      ++starts_[pair.high + 1];
    }
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
    near_.resize(starts_.back());
    std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
    for (const NearPair& pair : pairs) {
      near_[fill[pair.low]++] = pair.high;
      near_[fill[pair.high]++] = pair.low;
    }
  }

  std::span<const std::uint32_t> Of(std::size_t picture) const {
    return {near_.data() + starts_[picture], near_.data() + starts_[picture + 1]};
  }

 private:
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> near_;
};

// The pictures to measure against `first`: its neighbours in the index and theirs. Only a
// candidate's own distance to `first` decides; the second step only finds those that the
// index's narrower search misses, such as a cropped copy next to a captioned one.
std::vector<std::uint32_t> Candidates(const Neighbours& near, std::size_t first) {
  const auto own = near.Of(first);
  std::vector<std::uint32_t> candidates(own.begin(), own.end());
  for (const std::uint32_t neighbour : own) {
    const auto theirs = near.Of(neighbour);
    candidates.insert(candidates.end(), theirs.begin(), theirs.end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::erase(candidates, static_cast<std::uint32_t>(first));
  return candidates;
}

// The index search is nearly all counting of bits, which the processor's own instruction does
// many times faster than the compiler's portable routine; every x86-64 processor since 2008 has
// it, and the clone for the others keeps the program running there.
#if defined(__x86_64__) && defined(__ELF__)
#define MORVALEN_COUNTS_BITS_FAST __attribute__((target_clones("popcnt", "default")))
#else
#define MORVALEN_COUNTS_BITS_FAST
#endif

// The pairs of the members [begin, end) of the index: taken in the index's order, the lookups of
// neighbouring members visit neighbouring runs.
MORVALEN_COUNTS_BITS_FAST void LookUpMembers(const QuarterIndex& index,
                                             const std::vector<PictureEntry>& pictures,
                                             Variant variant, int distance, std::size_t begin,
                                             std::size_t end, std::vector<NearPair>& found) {
  const auto& members = index.Members();
  const int crops = std::min(distance, kCropLookupDistance);
  for (std::size_t m = begin; m < end; ++m) {
    const std::uint32_t self = members[m].picture;
    index.Look(members[m].hash, distance, [&](const QuarterIndex::Member& other) {
      if (other.picture > self) found.push_back(Ordered(self, other.picture));
    });
    if (variant != kWhole) continue;
    // The other way round is found when the other picture looks its crops up.
    for (const Variant crop : {kCentre92, kCentre85})
      index.Look(pictures[self].hashes[crop], crops, [&](const QuarterIndex::Member& other) {
        if (other.picture != self) found.push_back(Ordered(self, other.picture));
      });
  }
}

// What decides the order in which pictures are kept, lowest first.
struct KeepKey {
  explicit KeepKey(const PictureEntry& p)
      : fewerPixels(~(std::uint64_t{p.width} * p.height)),
        smaller(-p.bytes),
        modifiedNs(p.modifiedNs) {}
  std::uint64_t fewerPixels;
  std::int64_t smaller;
  std::int64_t modifiedNs;
  auto operator<=>(const KeepKey&) const = default;
};

// The pictures in the order they are kept, those alike in it in their own order. Sorted on keys
// of their own, so that the comparisons read memory front to back, not the pictures at random.
std::vector<std::uint32_t> KeepOrder(const std::vector<PictureEntry>& pictures) {
  struct Ranked {
    KeepKey key;
    std::uint32_t picture;
    auto operator<=>(const Ranked&) const = default;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i)
    ranked.push_back({KeepKey(pictures[i]), static_cast<std::uint32_t>(i)});
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::uint32_t> order(ranked.size());
  for (std::size_t r = 0; r < ranked.size(); ++r) order[r] = ranked[r].picture;
  return order;
}

}  // namespace

// Chosen on the labelled set of bench/similar: nearly identical joins no two artworks and keeps
// the copies of the whole picture (99.5 % of them); similar, the default, adds crops, captions
// and brightness with no false pair there; loosely similar reaches farther still.
Level LevelOf(LevelName name) {
  switch (name) {
    case LevelName::NearlyIdentical:
      return {.distance = 8, .resemblance = 0.97, .shapeTolerance = 0.02};
    case LevelName::Similar:
      return {.distance = 12, .resemblance = 0.90, .shapeTolerance = 0.05};
    case LevelName::LooselySimilar:
      break;
  }
  return {.distance = 16, .resemblance = 0.80, .shapeTolerance = 0.15};
}

bool LevelNamed(std::string_view name, LevelName& level) {
  if (name == "nearly") {
    level = LevelName::NearlyIdentical;
  } else if (name == "similar") {
    level = LevelName::Similar;
  } else if (name == "loose") {
    level = LevelName::LooselySimilar;
  } else {
    return false;
  }
  return true;
}

int PairDistance(const Hashes& a, const Hashes& b) {
  int best = std::min(std::popcount(a[kWhole] ^ b[kWhole]), std::popcount(a[kUpper] ^ b[kUpper]));
  for (const Variant crop : {kCentre92, kCentre85})
    best = std::min({best, std::popcount(a[crop] ^ b[kWhole]), std::popcount(a[kWhole] ^ b[crop])});
  return best;
}

bool KeptBefore(const PictureEntry& a, const PictureEntry& b) { return KeepKey(a) < KeepKey(b); }

std::vector<NearPair> NearPairs(const std::vector<PictureEntry>& pictures, int distance,
                                int threads, const std::atomic<bool>& stop) {
  std::vector<NearPair> pairs;
  for (int quarter = 0; quarter < 4 && !stop; ++quarter) {
    for (const Variant variant : {kWhole, kUpper}) {
      const QuarterIndex index(pictures, variant, quarter);
      InParallel(
          index.Members().size(), threads, stop,
          [&](std::size_t begin, std::size_t end, std::vector<NearPair>& found) {
            LookUpMembers(index, pictures, variant, distance, begin, end, found);
          },
          pairs);
    }
  }
  if (stop) return {};
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (NearPair& pair : pairs)
    pair.distance = PairDistance(pictures[pair.low].hashes, pictures[pair.high].hashes);
  return pairs;
}

std::vector<Group> GroupPictures(const std::vector<PictureEntry>& pictures, const Level& level,
                                 const PairResemblance& resemblance, int threads,
                                 const std::atomic<bool>& stop) {
  // Before the index, whose room its keys would add to.
  const std::vector<std::uint32_t> order = KeepOrder(pictures);
  // The pairs go once their pictures' lists are made.
  const Neighbours near(
      NearPairs(pictures, std::min(level.distance, kIndexDistance), threads, stop),
      pictures.size());
  if (stop) return {};
  std::vector<std::uint32_t> rank(pictures.size());
  for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<std::uint32_t>(r);
  std::vector<bool> grouped(pictures.size(), false);
  std::vector<Group> groups;
  for (const std::size_t first : order) {
    if (grouped[first] || near.Of(first).empty()) continue;
    if (stop) return {};
    const PictureEntry& keep = pictures[first];
    Group group{{first, 0, 1.0}};
    for (const std::uint32_t candidate : Candidates(near, first)) {
      const PictureEntry& other = pictures[candidate];
      // One kept earlier either took it already or failed this same check with it.
      if (grouped[candidate] || rank[candidate] < rank[first]) continue;
      const int distance = PairDistance(keep.hashes, other.hashes);
      if (distance > level.distance ||
          !ShapesAgree(keep.width, keep.height, other.width, other.height, level.shapeTolerance))
        continue;
      const double alike = resemblance(first, candidate);
      if (alike < level.resemblance) continue;
      group.push_back({candidate, distance, alike});
      grouped[candidate] = true;
    }
    if (group.size() < 2) continue;
    grouped[first] = true;
    std::sort(group.begin() + 1, group.end(), [&rank](const GroupMember& a, const GroupMember& b) {
      return rank[a.picture] < rank[b.picture];
    });
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace similar
