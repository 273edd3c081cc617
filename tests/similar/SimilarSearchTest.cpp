// The similarity engine on small pictures made in code: which copies it groups with their
// original, which pictures it keeps apart, and how it forms groups.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "jpeg/Orientation.h"
#include "similar/Grouping.h"
#include "similar/PictureHash.h"
#include "similar/ScenePictures.h"
#include "similar/SimilarSearch.h"
#include "support/JpegPictures.h"
#include "support/TempDir.h"

namespace {

using testsupport::Encoded;
using testsupport::Scene;
using testsupport::TempDir;

// Only a view: the string must live as long as the span is used. A temporary passed in the same
// expression lasts until that whole expression has ended.
std::span<const std::uint8_t> Bytes(const std::string& jpeg) {
  return {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()};
}

// The paths of each group, the first (the one kept) first.
std::vector<std::vector<std::string>> GroupPaths(const similar::SimilarResult& result) {
  // A member holds an index into `result.paths`, so groups are turned into paths before comparing
  // and the tests don't depend on how the search numbers its pictures.
  std::vector<std::vector<std::string>> groups;
  for (const similar::SimilarGroup& group : result.groups) {
    groups.emplace_back();
    for (const similar::SimilarMember& member : group)
      groups.back().push_back(result.paths[member.picture]);
  }
  return groups;
}

similar::SimilarResult Search(const std::vector<std::string>& paths,
                              similar::LevelName level = similar::LevelName::Similar) {
  // A new cache in memory for each call, so no search profits from an earlier one and `hashed`
  // counts every picture that decodes.
  similar::HashCache cache(similar::kCacheInMemory);
  return similar::SearchSimilar(paths, similar::LevelOf(level), cache, {});
}

// Orientation 1 means upright and is also the answer for whatever can't be used: a missing tag, a
// value outside 1 to 8, a tag in the wrong kind of segment or data that breaks off. The one cut to
// 20 bytes ends after the tag's number and type, before its count and value.
TEST(ExifOrientation, ReadsTheTagOfEitherByteOrderAndNothingElse) {
  const auto picture = Scene(1, 64, 48);
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> segments;
    int expected;
  };
  const std::vector<Case> cases{
      {"no segment", {}, 1},
      {"big-endian", {{0xE1, testsupport::ExifWithOrientation(6, true)}}, 6},
      {"little-endian", {{0xE1, testsupport::ExifWithOrientation(8, false)}}, 8},
      {"after another APP1",
       {{0xE1, "http://ns.example/xmp"}, {0xE1, testsupport::ExifWithOrientation(3)}},
       3},
      {"out of range", {{0xE1, testsupport::ExifWithOrientation(9)}}, 1},
      {"cut short", {{0xE1, testsupport::ExifWithOrientation(6).substr(0, 20)}}, 1},
      {"in a comment", {{0xFE, testsupport::ExifWithOrientation(6)}}, 1},
  };
  for (const Case& c : cases) {
    const std::string jpeg =
        testsupport::EncodeGrey(picture.width, picture.height, picture.samples, 90, c.segments);
    EXPECT_EQ(jpeg::ExifOrientation(Bytes(jpeg)), c.expected) << c.name;
  }
  // Ends in the middle of the length field. The explicit 5 keeps the zero byte in the string.
  EXPECT_EQ(jpeg::ExifOrientation(Bytes(std::string("\xFF\xD8\xFF\xE1\x00", 5))), 1);
}

TEST(SignatureOf, GivesTheShownSizeAndRefusesWhatDoesNotDecode) {
  const auto picture = Scene(2, 160, 96);
  const auto upright = similar::SignatureOf(Bytes(Encoded(picture)));
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->width, 160U);
  EXPECT_EQ(upright->height, 96U);
  // Stored as 96 by 160 with orientation 6, so a size of 160 by 96 can only come from applying the
  // tag.
  const auto turned = similar::SignatureOf(Bytes(Encoded(testsupport::TurnedLeft(picture), 92, 6)));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 160U);
  EXPECT_EQ(turned->height, 96U);
  // The two files were compressed from differently laid out samples, so a few bits may differ and
  // equality would ask too much.
  EXPECT_LE(similar::PairDistance(upright->hashes, turned->hashes), 4);
  const std::string jpeg = Encoded(picture);
  EXPECT_FALSE(similar::SignatureOf(Bytes(jpeg.substr(0, jpeg.size() / 2))));
  EXPECT_FALSE(similar::SignatureOf(Bytes("not a picture")));
  // A progressive file is hashed from its first scans, and still refused when the later ones
  // end early.
  const std::string progressive =
      testsupport::EncodePicture({.width = 480, .height = 320, .progressive = true});
  ASSERT_TRUE(similar::SignatureOf(Bytes(progressive)));
  // Finds the start of the last scan. The cut keeps all earlier scans whole and just 40 bytes of
  // this one, so a check that stops at the first scans would let the file pass.
  const std::size_t lastScan = progressive.rfind("\xFF\xDA");
  EXPECT_FALSE(similar::SignatureOf(Bytes(progressive.substr(0, lastScan + 40))));
}

TEST(SearchSimilar, GroupsResizedRecompressedAndRotatedCopiesWithTheirOriginal) {
  TempDir dir;
  const auto original = Scene(3);
  testsupport::WriteBytes(dir / "a-original.jpg", Encoded(original, 95));
  testsupport::WriteBytes(dir / "a-resized.jpg", Encoded(testsupport::Halved(original), 90));
  testsupport::WriteBytes(dir / "a-recompressed.jpg", Encoded(original, 35));
  testsupport::WriteBytes(dir / "a-rotated.jpg", Encoded(testsupport::TurnedLeft(original), 90, 6));
  testsupport::WriteBytes(dir / "b.jpg", Encoded(Scene(4), 95));
  testsupport::WriteBytes(dir / "c.jpg", Encoded(Scene(5), 95));
  testsupport::WriteBytes(dir / "not-a-picture.jpg", "text");
  // The picture to be kept is listed last and the copies are mixed with others, so the expected
  // order can't come from the order of input.
  const std::vector<std::string> paths{
      dir / "b.jpg", dir / "a-rotated.jpg",      dir / "a-resized.jpg", dir / "not-a-picture.jpg",
      dir / "c.jpg", dir / "a-recompressed.jpg", dir / "a-original.jpg"};
  const similar::SimilarResult result = Search(paths);
  // Of the three of full size the larger file is kept, then the rotated one (the larger of the
  // two left); the resized copy has fewer pixels.
  const std::vector<std::vector<std::string>> expected{
      {dir / "a-original.jpg", dir / "a-rotated.jpg", dir / "a-recompressed.jpg",
       dir / "a-resized.jpg"}};
  EXPECT_EQ(GroupPaths(result), expected);
  EXPECT_EQ(result.notHashed, std::vector<std::string>{dir / "not-a-picture.jpg"});
  // Six of the seven files: the text file is listed as not hashed and doesn't count.
  EXPECT_EQ(result.hashed, 6);
  for (const similar::SimilarMember& member : result.groups.front()) {
    EXPECT_LE(member.distance, similar::LevelOf(similar::LevelName::Similar).distance);
    EXPECT_GE(member.resemblance, similar::LevelOf(similar::LevelName::Similar).resemblance);
  }
}

// Twenty scenes make 190 pairs, and not one may be joined, even at the loosest level.
TEST(SearchSimilar, KeepsUnrelatedPicturesApartAtEveryLevel) {
  TempDir dir;
  std::vector<std::string> paths;
  for (unsigned seed = 10; seed < 30; ++seed) {
    paths.push_back(dir / ("p" + std::to_string(seed) + ".jpg"));
    testsupport::WriteBytes(paths.back(), Encoded(Scene(seed), 90));
  }
  for (const auto level : {similar::LevelName::NearlyIdentical, similar::LevelName::Similar,
                           similar::LevelName::LooselySimilar})
    EXPECT_TRUE(Search(paths, level).groups.empty()) << static_cast<int>(level);
}

TEST(SearchSimilar, StopsAtTheAbortFlagWithNoGroups) {
  TempDir dir;
  const auto original = Scene(8);
  std::vector<std::string> paths{dir / "a.jpg", dir / "b.jpg"};
  testsupport::WriteBytes(paths[0], Encoded(original, 95));
  testsupport::WriteBytes(paths[1], Encoded(original, 60));
  similar::HashCache cache(similar::kCacheInMemory);
  int asked = 0;
  similar::SimilarSearchHooks hooks;
  // Says no the first time and yes from the second on, so the search is stopped after it has begun
  // and not before.
  hooks.cancelRequested = [&asked] { return ++asked > 1; };
  const similar::SimilarResult result =
      similar::SearchSimilar(paths, similar::LevelOf(similar::LevelName::Similar), cache, hooks);
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.groups.empty());
  EXPECT_GT(asked, 1);
  // The same two files without the hook do form a group, so the empty result above comes from the
  // stop.
  EXPECT_EQ(Search(paths).groups.size(), 1U);
}

// Hashes set by hand: A and B, B and C, C and D are six bits apart, A and C twelve.
std::vector<similar::PictureEntry> Chain() {
  std::vector<similar::PictureEntry> entries(4);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Sets the lowest 6 * i bits, so the four hashes have 0, 6, 12 and 18 bits set and two entries
    // differ by 6 bits for each step between them.
    entries[i].hashes.fill((std::uint64_t{1} << (6 * i)) - 1);
    // Falling widths give A the most pixels, which fixes the order in which entries are
    // considered. 400 and 370 to 300 are still close enough in shape for the tolerance of 0.1.
    entries[i].width = static_cast<std::uint32_t>(400 - 10 * i);
    entries[i].height = 300;
  }
  return entries;
}

std::vector<std::vector<std::size_t>> Members(const std::vector<similar::Group>& groups) {
  std::vector<std::vector<std::size_t>> members;
  for (const auto& group : groups) {
    members.emplace_back();
    for (const auto& member : group) members.back().push_back(member.picture);
  }
  return members;
}

TEST(GroupPictures, BuildsNoChains) {
  const std::atomic<bool> stop = false;
  // The distance of 10 lies between one step of the chain, 6, and two steps, 12. The check below
  // answers 1.0 for each pair, so distance alone decides.
  const similar::Level level{.distance = 10, .resemblance = 0.5, .shapeTolerance = 0.1};
  const auto groups = similar::GroupPictures(
      Chain(), level, [](std::size_t, std::size_t) { return 1.0; }, 1, stop);
  // A chain would make one group of all four: A keeps B only, C starts a group of its own.
  EXPECT_EQ(Members(groups), (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}}));
  EXPECT_EQ(groups[0][1].distance, 6);
}

// Entry 3 comes first with 10100 pixels against 10000, despite its small file. Entries 1 and 2 tie
// at 1000 bytes, so the earlier time, 3 against 5, puts 2 ahead, and entry 0 with 900 bytes is
// last.
TEST(GroupPictures, KeepsMostPixelsThenTheLargerFileThenTheOlderOne) {
  std::vector<similar::PictureEntry> entries(4);
  entries[0] = {.width = 100, .height = 100, .bytes = 900, .modifiedNs = 1};
  entries[1] = {.width = 100, .height = 100, .bytes = 1000, .modifiedNs = 5};
  entries[2] = {.width = 100, .height = 100, .bytes = 1000, .modifiedNs = 3};
  entries[3] = {.width = 100, .height = 101, .bytes = 10, .modifiedNs = 9};
  const std::atomic<bool> stop = false;
  const auto groups = similar::GroupPictures(
      entries, similar::LevelOf(similar::LevelName::Similar),
      [](std::size_t, std::size_t) { return 1.0; }, 2, stop);
  EXPECT_EQ(Members(groups), (std::vector<std::vector<std::size_t>>{{3, 2, 1, 0}}));
}

TEST(GroupPictures, LeavesOutWhatFailsTheCheckOrTheShape) {
  std::vector<similar::PictureEntry> entries(3);
  entries[0] = {.width = 400, .height = 300};
  entries[1] = {.width = 300, .height = 300};  // another shape
  entries[2] = {.width = 200, .height = 150};
  const std::atomic<bool> stop = false;
  const auto level = similar::LevelOf(similar::LevelName::Similar);
  // Entry 2 has the right shape but gets a resemblance of 0.5, too low for this level. Entry 1
  // would pass the check and fails on its shape, so each is kept out for a different reason.
  auto alike = [](std::size_t, std::size_t other) { return other == 2 ? 0.5 : 1.0; };
  EXPECT_TRUE(similar::GroupPictures(entries, level, alike, 1, stop).empty());
  // Here the check passes for each pair, so entries 0 and 2 would be joined if the flag were not
  // already set.
  const std::atomic<bool> stopped = true;
  EXPECT_TRUE(similar::GroupPictures(
                  entries, level, [](std::size_t, std::size_t) { return 1.0; }, 1, stopped)
                  .empty());
}

// The 3000 entries make about 4.5 million pairs. Random 64-bit hashes differ in some 32 bits, so a
// chance pair within 7 is very unlikely, and the fixed seed gives the same hashes in each run.
TEST(NearPairs, FindsThePairsWithinTheDistanceAmongManyRandomHashes) {
  std::mt19937_64 random(7);
  std::vector<similar::PictureEntry> entries(3000);
  for (auto& entry : entries)
    for (auto& hash : entry.hashes) hash = random();
  // Planted: 1 is 7 bits from 0 in the whole, 3 agrees with 2 in the upper part only.
  entries[1].hashes = entries[0].hashes;
  // The constant has one bit set in each of seven bytes, and the shift keeps all seven, so the
  // distance in the whole is exactly the limit.
  entries[1].hashes[similar::kWhole] ^= 0x0101010101010100ULL >> 1;
  // 0x30 has two bits set, so the pair is 2 apart in this hash while the others stay random. It
  // must be found through this hash alone.
  entries[3].hashes[similar::kUpper] = entries[2].hashes[similar::kUpper] ^ 0x30;
  const std::atomic<bool> stop = false;
  const auto pairs = similar::NearPairs(entries, 7, 3, stop);
  std::vector<similar::NearPair> expected{{0, 1, 0}, {2, 3, 2}};
  // Pairs 0-1: the crops are still equal, so their distance is 0.
  EXPECT_EQ(pairs, expected);
}

}  // namespace
