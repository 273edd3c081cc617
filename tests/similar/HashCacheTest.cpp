// The hash cache: reused by a rescan of an unchanged folder, and never trusted once damaged.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>

#include "similar/HashCache.h"
#include "similar/ScenePictures.h"
#include "similar/SimilarSearch.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

// Keeps the cache file in a folder apart from the pictures. `programFolder_` must stay declared
// before `cacheFile_`, which is initialised from it.
class HashCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (unsigned seed = 0; seed < 3; ++seed) {
      paths_.push_back(dir_ / ("p" + std::to_string(seed) + ".jpg"));
      testsupport::WriteBytes(paths_.back(), testsupport::Encoded(testsupport::Scene(seed + 40)));
    }
    // A copy, so that the search has a pair to check on the small copies from the cache.
    paths_.push_back(dir_ / "p0-copy.jpg");
    // The same scene as p0.jpg at a lower quality, so the bytes differ while the picture stays
    // alike. It makes the one group that the tests expect.
    testsupport::WriteBytes(paths_.back(), testsupport::Encoded(testsupport::Scene(40), 70));
  }

  similar::SimilarResult Search(similar::HashCache& cache) const {
    return similar::SearchSimilar(paths_, similar::LevelOf(similar::LevelName::Similar), cache, {});
  }
  // Opens the cache file anew and closes it on return, so two calls in a row act like two runs of
  // the program that share nothing but the file.
  similar::SimilarResult Search() const {
    similar::HashCache cache(cacheFile_);
    return Search(cache);
  }

  // Works through a connection of its own, behind the cache's back. sqlite3_open creates a missing
  // file, which the case with another program's database relies on after its unlink. A failed
  // assertion leaves only this function and not the calling test.
  void Execute(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cacheFile_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }

  TempDir dir_;
  TempDir programFolder_;
  std::string cacheFile_ = programFolder_ / similar::kHashCacheFileName;
  std::vector<std::string> paths_;
};

using Groups = std::vector<similar::SimilarGroup>;

// Compares in order: the same groups, the same members in the same places and equal distances.
// Resemblance is not compared.
bool SameGroups(const Groups& a, const Groups& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t g = 0; g < a.size(); ++g) {
    if (a[g].size() != b[g].size()) return false;
    for (std::size_t m = 0; m < a[g].size(); ++m)
      if (a[g][m].picture != b[g][m].picture || a[g][m].distance != b[g][m].distance) return false;
  }
  return true;
}

TEST_F(HashCacheTest, ARescanOfAnUnchangedFolderReadsNoPicture) {
  const similar::SimilarResult first = Search();
  EXPECT_EQ(first.hashed, 4);
  // Four reads for four files: checking the pair must not read its pictures a second time.
  EXPECT_EQ(first.read, 4);
  ASSERT_EQ(first.groups.size(), 1U);
  const similar::SimilarResult second = Search();
  EXPECT_EQ(second.hashed, 0);
  EXPECT_EQ(second.fromCache, 4);
  // Not even the pair's small copies: they come from the cache too.
  EXPECT_EQ(second.read, 0);
  EXPECT_TRUE(SameGroups(first.groups, second.groups));
}

TEST_F(HashCacheTest, AFileChangedSinceIsHashedAgain) {
  Search();
  // Only this file's content changes, so one picture is hashed and the other three still come from
  // the cache.
  testsupport::WriteBytes(paths_[1], testsupport::Encoded(testsupport::Scene(99)));
  const similar::SimilarResult again = Search();
  EXPECT_EQ(again.hashed, 1);
  EXPECT_EQ(again.fromCache, 3);
}

TEST_F(HashCacheTest, ADamagedCacheIsRebuiltAndNothingOfItTrusted) {
  const similar::SimilarResult first = Search();
  ASSERT_EQ(first.groups.size(), 1U);
  struct Damage {
    const char* name;
    std::function<void()> apply;
  };
  // The first three spoil the file as a whole. The last two leave a sound database with the
  // expected table, so only a check of the rows' content can find them.
  const std::vector<Damage> damages{
      {"not a database", [&] { testsupport::WriteBytes(cacheFile_, std::string(4096, 'x')); }},
      {"cut short",
       [&] {
         const std::string bytes = testsupport::ReadBytes(cacheFile_);
         testsupport::WriteBytes(cacheFile_, bytes.substr(0, bytes.size() / 2));
       }},
      {"another program's database",
       [&] {
         ::unlink(cacheFile_.c_str());
         Execute("CREATE TABLE notes(text)");
       }},
      {"hashes changed under their sum",
       [&] { Execute("UPDATE pictures SET hashes = zeroblob(32)"); }},
      {"small copy changed under its sum",
       [&] { Execute("UPDATE pictures SET thumb = zeroblob(1024)"); }},
  };
  for (const Damage& damage : damages) {
    // Fills the cache again, since each damage needs a whole file to work on.
    Search();
    damage.apply();
    // Held here instead of inside Search() so that its rebuild count can be asked afterwards.
    similar::HashCache cache(cacheFile_);
    const similar::SimilarResult again = Search(cache);
    EXPECT_GE(cache.Rebuilds(), 1) << damage.name;
    EXPECT_TRUE(SameGroups(first.groups, again.groups)) << damage.name;
    // The new file fills up again (a file found damaged in the middle of a run keeps only what
    // was stored after), and then serves a whole rescan.
    Search();
    const similar::SimilarResult after = Search();
    EXPECT_EQ(after.read, 0) << damage.name;
    EXPECT_EQ(after.fromCache, 4) << damage.name;
  }
}

// Rows of another version are out of date but not damaged: all four pictures are hashed again and
// the file is not rebuilt.
TEST_F(HashCacheTest, RowsOfAnotherHashVersionAreComputedAgain) {
  Search();
  Execute("UPDATE pictures SET version = version + 1");
  similar::HashCache cache(cacheFile_);
  const similar::SimilarResult again = Search(cache);
  EXPECT_EQ(again.hashed, 4);
  EXPECT_EQ(cache.Rebuilds(), 0);
  // The earlier cache object is still open here, so the rows it replaced must already be visible
  // through a second one.
  EXPECT_EQ(Search().fromCache, 4);
}

}  // namespace
