// The search for similar pictures over a work list: hashes from the cache or from the pictures
// (on every core), then groups. A window drives it through its hooks; the result is plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "similar/Grouping.h"
#include "similar/HashCache.h"

namespace similar {

// How a run talks to its window. Every hook may be left as it is (it then does nothing). They
// are called on the calling thread only.
struct SimilarSearchHooks {
  std::function<void()> processEvents = [] {};                   // let the window handle its events
  std::function<bool()> cancelRequested = [] { return false; };  // the Abort flag
  std::function<void(int)> setFileCount = [](int) {};            // files in the work list
  std::function<void(int)> setDoneCount = [](int) {};            // files hashed or found cached
};

struct SimilarMember {
  std::size_t picture = 0;  // index into SimilarResult::paths and files
  int distance = 0;         // hash bits apart from the group's first picture
  double resemblance = 1;   // of the small copies, with the group's first picture
};
// The picture to keep first.
using SimilarGroup = std::vector<SimilarMember>;

struct SimilarResult {
  // Every picture that was found in the cache or hashed, as it was when it was read.
  std::vector<std::string> paths;
  std::vector<platform::FileIdentity> files;
  std::vector<PictureEntry> pictures;  // shown size in pixels among them
  std::vector<SimilarGroup> groups;
  // Files of the list that could not be read or do not decode whole: they are in no group.
  std::vector<std::string> notHashed;
  int fromCache = 0;
  int hashed = 0;
  // Pictures read from their files: those hashed, and those read again for a small copy that the
  // cache lost meanwhile.
  int read = 0;
  bool cancelled = false;  // the run stopped at the Abort flag: no groups
};

// Searches the pictures of the work list for groups at `level`, each picture found in `cache`
// or hashed (and then stored there) on `threads` threads (0: one per core). The paths move into
// the result: the cached pictures first, then the hashed ones, each in the list's order.
SimilarResult SearchSimilar(std::vector<std::string> workList, const Level& level, HashCache& cache,
                            const SimilarSearchHooks& hooks, int threads = 0);

}  // namespace similar
