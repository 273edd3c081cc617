#include "similar/SimilarSearch.h"

#include <memory>
#include <optional>
#include <thread>

#include "duplicates/OrderedWork.h"
#include "platform/FileStatus.h"
#include "platform/Processors.h"
#include "similar/PairCheck.h"

namespace similar {
namespace {

// Hashed pictures go to the cache in transactions of this many.
constexpr int kStoresPerTransaction = 256;
// The window gets its events after this many files found in the cache or hashed.
constexpr std::size_t kLookupsBetweenEvents = 256;
constexpr std::size_t kLookupsPerTransaction = 4096;
constexpr std::size_t kPicturesPerJob = 4;
// The hashing threads run at most this far ahead of the cache's writes, so that the signatures
// waiting to be stored stay few.
constexpr std::size_t kPicturesPerBatch = 1024;

struct Hashed {
  platform::FileIdentity file;
  PictureSignature signature;
};

// The file read whole, with the identity of what was read; nothing when it is no regular file
// or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path,
                                                   platform::FileIdentity& file) {
  try {
    const platform::ReadFile source(path);
    file = source.Identity();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Size()));
    bytes.resize(source.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

std::unique_ptr<Hashed> HashFile(const std::string& path) {
  auto hashed = std::make_unique<Hashed>();
  const auto bytes = ReadWhole(path, hashed->file);
  if (!bytes) return nullptr;
  auto signature = SignatureOf(*bytes);
  if (!signature) return nullptr;
  hashed->signature = *signature;
  return hashed;
}

class Run {
 public:
  // The paths of the work list move into the result as the pictures are taken.
  Run(std::vector<std::string>& workList, HashCache& cache, const SimilarSearchHooks& hooks,
      SimilarResult& result)
      : workList_(workList), cache_(cache), hooks_(hooks), result_(result) {
    result_.paths.reserve(workList.size());
    result_.files.reserve(workList.size());
    result_.pictures.reserve(workList.size());
  }

  void Add(std::string&& path, const platform::FileIdentity& file,
           const PictureSignature& signature) {
    result_.paths.push_back(std::move(path));
    result_.files.push_back(file);
    result_.pictures.push_back(
        {signature.hashes, signature.width, signature.height, file.size, file.modifiedNs});
    hooks_.setDoneCount(static_cast<int>(result_.paths.size()));
  }

  // The cached pictures are taken at once; the others are left in `toHash`, by their place in
  // the work list.
  bool LookUp(std::vector<std::size_t>& toHash) {
    // Each lookup in a transaction of its own would take and give back the database's lock and
    // read its first page again; a long one would keep another program's writes waiting.
    for (std::size_t i = 0; i < workList_.size(); ++i) {
      if (i % kLookupsPerTransaction == 0) {
        cache_.Commit();
        cache_.Begin();
      }
      if (i % kLookupsBetweenEvents == 0 && Interrupted()) {
        cache_.Commit();
        return false;
      }
      const std::optional<platform::FileIdentity> identity = platform::IdentityOfFile(workList_[i]);
      if (!identity) {
        result_.notHashed.push_back(std::move(workList_[i]));
        continue;
      }
      const platform::FileIdentity& file = *identity;
      if (const auto signature = cache_.Find(file, false)) {
        Add(std::move(workList_[i]), file, *signature);
        ++result_.fromCache;
      } else {
        toHash.push_back(i);
      }
    }
    cache_.Commit();
    return true;
  }

  bool Hash(const std::vector<std::size_t>& toHash, int threads) {
    // A progressive picture's decode holds all its coefficients, block buffers of many megabytes.
    const platform::HeapKeptForPictures heap;
    for (std::size_t begin = 0; begin < toHash.size(); begin += kPicturesPerBatch) {
      const std::size_t end = std::min(toHash.size(), begin + kPicturesPerBatch);
      if (!HashBatch({toHash.begin() + begin, toHash.begin() + end}, threads)) return false;
    }
    return true;
  }

  // A path moves into the result only once its job has run, so no hashing thread reads it then.
  bool HashBatch(const std::vector<std::size_t>& toHash, int threads) {
    std::vector<std::unique_ptr<Hashed>> slots(toHash.size());
    duplicates::OrderedWork work(toHash.size(), kPicturesPerJob, platform::ThreadsToUse(threads),
                                 [&](std::size_t i, const std::atomic<bool>&) {
                                   slots[i] = HashFile(workList_[toHash[i]]);
                                 });
    cache_.Begin();
    for (std::size_t i = 0; i < toHash.size(); ++i) {
      // The window gets its events also while the results come faster than it asks.
      if ((i % kLookupsBetweenEvents == 0 && Interrupted()) ||
          !work.Wait(i, [this] { return Interrupted(); })) {
        cache_.Commit();
        return false;
      }
      const std::unique_ptr<Hashed> hashed = std::move(slots[i]);
      ++result_.read;
      std::string& path = workList_[toHash[i]];
      if (!hashed) {
        result_.notHashed.push_back(std::move(path));
        continue;
      }
      cache_.Store(hashed->file, hashed->signature);
      Add(std::move(path), hashed->file, hashed->signature);
      if (++result_.hashed % kStoresPerTransaction == 0) {
        cache_.Commit();
        cache_.Begin();
      }
    }
    cache_.Commit();
    return true;
  }

  // The resemblance of two pictures' small copies, from the cache, else from the pictures again
  // (a cache that was found damaged during the run holds none).
  double Resemblance(std::size_t keep, std::size_t other) {
    if (++checks_ % 16 == 0 && Interrupted()) stop_ = true;
    // The small copies are read in transactions of many, as the lookups are.
    if (checks_ % kLookupsPerTransaction == 1) {
      cache_.Commit();
      cache_.Begin();
    }
    if (keep != thumbOf_) {
      thumbOf_ = keep;
      keepThumb_ = ThumbOf(keep);
    }
    const std::optional<Thumb> otherThumb = ThumbOf(other);
    if (!keepThumb_ || !otherThumb) return -1;
    return similar::Resemblance(*keepThumb_, *otherThumb);
  }

  bool Interrupted() {
    hooks_.processEvents();
    if (hooks_.cancelRequested()) stop_ = true;
    return stop_;
  }

  const std::atomic<bool>& Stop() const { return stop_; }

 private:
  std::optional<Thumb> ThumbOf(std::size_t picture) {
    if (const auto cached = cache_.Find(result_.files[picture], true)) return cached->thumb;
    platform::FileIdentity now;
    ++result_.read;
    const auto bytes = ReadWhole(result_.paths[picture], now);
    if (!bytes) return std::nullopt;
    const auto signature = SignatureOf(*bytes);
    if (!signature) return std::nullopt;
    // The cache begun anew gets the picture back while it is still the one searched.
    if (now == result_.files[picture]) cache_.Store(now, *signature);
    return signature->thumb;
  }

  std::vector<std::string>& workList_;
  HashCache& cache_;
  const SimilarSearchHooks& hooks_;
  SimilarResult& result_;
  std::atomic<bool> stop_ = false;
  std::size_t checks_ = 0;
  std::size_t thumbOf_ = SIZE_MAX;
  std::optional<Thumb> keepThumb_;
};

}  // namespace

SimilarResult SearchSimilar(std::vector<std::string> workList, const Level& level, HashCache& cache,
                            const SimilarSearchHooks& hooks, int threads) {
  SimilarResult result;
  hooks.setFileCount(static_cast<int>(workList.size()));
  Run run(workList, cache, hooks, result);
  const bool taken = [&run, threads] {
    std::vector<std::size_t> toHash;
    return run.LookUp(toHash) && run.Hash(toHash, threads);
  }();
  // Every path taken has moved into the result: the list's own array goes before the grouping
  // needs room.
  std::vector<std::string>().swap(workList);
  if (!taken) {
    result.cancelled = true;
    return result;
  }
  const std::vector<Group> groups = GroupPictures(
      result.pictures, level,
      [&run](std::size_t keep, std::size_t other) { return run.Resemblance(keep, other); }, threads,
      run.Stop());
  cache.Commit();
  if (run.Stop()) {
    result.cancelled = true;
    return result;
  }
  for (const Group& group : groups) {
    SimilarGroup members;
    for (const GroupMember& m : group) members.push_back({m.picture, m.distance, m.resemblance});
    result.groups.push_back(std::move(members));
  }
  return result;
}

}  // namespace similar
