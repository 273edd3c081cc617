#include "duplicates/ContentClasses.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "duplicates/FileCompare.h"
#include "platform/AlignedBuffer.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"

namespace duplicates {

namespace {

// What one reader holds in blocks at a time, spread over the members it reads in step: a group
// of thousands of near-copies gets small blocks, a pair of large files large ones.
constexpr std::size_t kBudget = 512 * 1024;
constexpr std::size_t kKeySide = 4096;  // bytes taken from the start and from the end
constexpr std::size_t kMinKeySide = 128;
constexpr std::size_t kMinBlock = 4096;
constexpr std::size_t kMaxBlock = 1024 * 1024;
// Classes are read side by side when there are this many bytes or more left to read in them,
// at most this many at a time, of at most this many members each.
constexpr std::int64_t kHelpedRest = 64 * 1024 * 1024;
constexpr std::size_t kMaxHelpers = 4;
constexpr std::size_t kHelpedClassSize = 8;

// How many files one reader keeps open at a time: an eighth of what the process may open, so
// that a few readers beside the window never use up its descriptors. Members of a larger group
// or class are opened for each read and closed again.
std::size_t KeptOpen() {
  const std::size_t allowed = platform::OpenFilesAllowed();
  if (allowed == 0) return 64;
  return std::max<std::size_t>(16, allowed / 8);
}

using Class = std::vector<std::size_t>;  // member numbers, ascending

// The regular file at `path` opened, or null.
std::unique_ptr<platform::ReadFile> OpenForReading(const std::string& path) {
  try {
    return std::make_unique<platform::ReadFile>(path);
  } catch (const platform::FileError&) {
    return nullptr;
  }
}

std::size_t Clamp(std::size_t value, std::size_t low, std::size_t high) {
  return std::max(low, std::min(value, high));
}

// Splits `members` into runs of equal bytes. compare(a, b) orders the members at positions a
// and b of the list; every part keeps the members' ascending order.
template <typename Compare>
void SplitBy(const Class& members, Compare compare, std::vector<Class>& parts) {
  bool allEqual = true;
  for (std::size_t i = 1; i < members.size() && allEqual; ++i) allEqual = compare(0, i) == 0;
  if (allEqual) {
    parts.push_back(members);
    return;
  }
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&compare](std::size_t a, std::size_t b) {
    const int c = compare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  for (std::size_t begin = 0; begin < order.size();) {
    std::size_t end = begin + 1;
    while (end < order.size() && compare(order[begin], order[end]) == 0) ++end;
    Class part;
    for (std::size_t i = begin; i < end; ++i) part.push_back(members[order[i]]);
    parts.push_back(std::move(part));
    begin = end;
  }
}

class GroupSplitter {
 public:
  GroupSplitter(const std::vector<std::string>& paths, std::int32_t languageOffset,
                const std::atomic<bool>& stop)
      : paths_(paths),
        languageOffset_(languageOffset),
        stop_(stop),
        members_(paths.size()),
        keptOpen_(KeptOpen()),
        keySide_(
            Clamp(kBudget / (2 * std::max<std::size_t>(paths.size(), 1)), kMinKeySide, kKeySide)) {}
  ~GroupSplitter() {
    for (std::size_t m = 0; m < members_.size(); ++m) Close(m);
  }
  GroupSplitter(const GroupSplitter&) = delete;
  GroupSplitter& operator=(const GroupSplitter&) = delete;

  GroupClasses Split() {
    Parts parts;
    SplitByKey(parts);
    final_ = std::move(parts.final);
    pending_ = std::move(parts.pending);
    // Classes of large files are read side by side, a few at a time, each on a thread of its
    // own; few members each, so that their descriptors stay few.
    const std::size_t helpers = std::min(pending_.size(), kMaxHelpers);
    if (helpers > 1 && LargeAndFew(pending_)) {
      std::vector<std::thread> threads;
      for (std::size_t i = 1; i < helpers; ++i) threads.emplace_back([this] { Drain(); });
      Drain();
      for (std::thread& thread : threads) thread.join();
    } else {
      Drain();
    }
    return Result();
  }

 private:
  struct Member {
    std::unique_ptr<platform::ReadFile> file;
    bool sized = false;  // a file opened again keeps the size it had at its first opening
    std::int64_t size = 0;
    std::int64_t resumeAt = 0;  // where the rest of the content is read from
    std::exception_ptr error;
  };

  // Classes that wait for the rest of their content to be read, and classes complete.
  struct Parts {
    std::vector<Class> pending;
    std::vector<Class> final;
  };

  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

  bool LargeAndFew(const std::vector<Class>& classes) const {
    std::int64_t rest = 0;
    for (const Class& members : classes) {
      if (members.size() > kHelpedClassSize) return false;
      const Member& first = members_[members.front()];
      rest += (TailStart(first.size) - first.resumeAt) * static_cast<std::int64_t>(members.size());
    }
    return rest >= kHelpedRest;
  }

  // Takes pending classes and reads them until none is left or being read.
  void Drain() {
    std::unique_lock lock(mutex_);
    while (!Stopped()) {
      if (pending_.empty()) {
        if (busy_ == 0) break;
        changed_.wait(lock);
        continue;
      }
      const Class members = std::move(pending_.back());
      pending_.pop_back();
      ++busy_;
      lock.unlock();
      Parts parts;
      SplitByRest(members, parts);
      lock.lock();
      --busy_;
      std::move(parts.pending.begin(), parts.pending.end(), std::back_inserter(pending_));
      std::move(parts.final.begin(), parts.final.end(), std::back_inserter(final_));
      changed_.notify_all();
    }
    changed_.notify_all();
  }

  // The key is the first keySide_ bytes and the last keySide_ (fewer in a small file, with no
  // byte twice); what lies between is the rest.
  std::size_t HeadLength(std::int64_t size) const {
    return static_cast<std::size_t>(std::min<std::int64_t>(size, keySide_));
  }
  std::int64_t TailStart(std::int64_t size) const {
    return std::max<std::int64_t>(static_cast<std::int64_t>(HeadLength(size)),
                                  size - static_cast<std::int64_t>(keySide_));
  }
  std::size_t KeyLength(std::int64_t size) const {
    return HeadLength(size) + static_cast<std::size_t>(size - TailStart(size));
  }

  void SplitByKey(Parts& out) {
    const std::size_t slot = 2 * keySide_;
    unsigned char* const keys = keys_.Get().Room(members_.size() * slot);
    const bool keepOpen = members_.size() <= keptOpen_;
    Class readable;
    for (std::size_t m = 0; m < members_.size() && !Stopped(); ++m) {
      if (!Open(m)) continue;
      Member& member = members_[m];
      unsigned char* key = keys + m * slot;
      const std::size_t head = HeadLength(member.size);
      const std::int64_t tail = TailStart(member.size);
      if (!Read(m, 0, key, head) ||
          !Read(m, tail, key + head, static_cast<std::size_t>(member.size - tail))) {
        continue;
      }
      member.resumeAt = static_cast<std::int64_t>(head);
      if (!keepOpen) Close(m);
      readable.push_back(m);
    }
    if (readable.empty()) return;
    std::vector<Class> parts;
    SplitBy(
        readable,
        [this, &readable, keys, slot](std::size_t a, std::size_t b) {
          const Member& first = members_[readable[a]];
          const Member& second = members_[readable[b]];
          if (first.size != second.size) return first.size < second.size ? -1 : 1;
          return std::memcmp(keys + readable[a] * slot, keys + readable[b] * slot,
                             KeyLength(first.size));
        },
        parts);
    for (Class& part : parts) Settle(std::move(part), out);
  }

  // A class whose members are equal as far as they were read is final when nothing of them is
  // left to read or it has a single member; otherwise it waits for the rest.
  void Settle(Class members, Parts& out) {
    const Member& first = members_[members.front()];
    if (members.size() < 2 || first.resumeAt >= TailStart(first.size)) {
      for (std::size_t m : members) Close(m);
      out.final.push_back(std::move(members));
      return;
    }
    out.pending.push_back(std::move(members));
  }

  // Reads the members in step block by block up to their tail until they part or end.
  void SplitByRest(Class members, Parts& out) {
    const std::int64_t end = TailStart(members_[members.front()].size);
    const auto rest = static_cast<std::size_t>(end - members_[members.front()].resumeAt);
    const std::size_t block = std::min(
        Clamp(kBudget / members.size(), kMinBlock, kMaxBlock) / kMinBlock * kMinBlock, rest);
    // Each member's block starts on a page of its own, also when the last one is short.
    const std::size_t stride = platform::RoundUpToPages(block);
    unsigned char* const blocks = blocks_.Get().Room(members.size() * stride);
    const bool keepOpen = members.size() <= keptOpen_;
    while (members.size() >= 2 && !Stopped()) {
      const std::int64_t offset = members_[members.front()].resumeAt;
      if (offset >= end) break;
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(block), end - offset));
      Class readable;
      for (std::size_t m : members) {
        if (Open(m) && Read(m, offset, blocks + readable.size() * stride, count))
          readable.push_back(m);
        if (!keepOpen) Close(m);
        members_[m].resumeAt = offset + static_cast<std::int64_t>(count);
      }
      std::vector<Class> parts;
      SplitBy(
          readable,
          [blocks, stride, count](std::size_t a, std::size_t b) {
            return std::memcmp(blocks + a * stride, blocks + b * stride, count);
          },
          parts);
      if (parts.size() > 1) {
        for (Class& part : parts) Settle(std::move(part), out);
        return;
      }
      members = parts.empty() ? Class{} : std::move(parts.front());
    }
    if (!members.empty()) Settle(std::move(members), out);
  }

  bool Open(std::size_t m) {
    Member& member = members_[m];
    if (member.file) return true;
    if (member.error) return false;
    const std::string& path = paths_[m];
    member.file = OpenForReading(path);
    if (member.file) {
      if (!member.sized) member.size = member.file->Size();
      member.sized = true;
      return true;
    }
    // The comparer refuses a name that is no regular file before it opens anything.
    member.error = platform::IsFile(path)
                       ? std::make_exception_ptr(platform::FileError(platform::OpenErrorText(path)))
                       : std::make_exception_ptr(MissingFile(path, languageOffset_));
    return false;
  }

  void Close(std::size_t m) {
    Member& member = members_[m];
    member.file.reset();
  }

  bool Read(std::size_t m, std::int64_t offset, unsigned char* to, std::size_t count) {
    Member& member = members_[m];
    try {
      member.file->ReadExactlyAt(offset, to, count);
    } catch (const platform::FileError&) {
      Close(m);
      member.error = std::make_exception_ptr(platform::FileError(platform::kStreamReadError));
      return false;
    }
    return true;
  }

  GroupClasses Result() {
    std::sort(final_.begin(), final_.end(),
              [](const Class& a, const Class& b) { return a.front() < b.front(); });
    GroupClasses result;
    result.classOf.assign(members_.size(), -1);
    result.errors.resize(members_.size());
    for (std::size_t c = 0; c < final_.size(); ++c) {
      for (std::size_t m : final_[c]) result.classOf[m] = static_cast<int>(c);
    }
    for (std::size_t m = 0; m < members_.size(); ++m) result.errors[m] = members_[m].error;
    return result;
  }

  const std::vector<std::string>& paths_;
  std::int32_t languageOffset_;
  const std::atomic<bool>& stop_;
  std::vector<Member> members_;
  std::size_t keptOpen_;
  std::size_t keySide_;
  // Each reader thread keeps its buffers from one group to the next.
  static platform::ThreadBuffer keys_;
  static platform::ThreadBuffer blocks_;
  std::mutex mutex_;  // guards what follows, while helpers read
  std::condition_variable changed_;
  std::vector<Class> pending_;
  std::vector<Class> final_;
  std::size_t busy_ = 0;  // classes being read
};

platform::ThreadBuffer GroupSplitter::keys_;
platform::ThreadBuffer GroupSplitter::blocks_;

}  // namespace

GroupClasses SplitIntoClasses(const std::vector<std::string>& paths, std::int32_t languageOffset,
                              const std::atomic<bool>& stop) {
  return GroupSplitter(paths, languageOffset, stop).Split();
}

bool CanOpenForReading(const std::string& path) { return OpenForReading(path) != nullptr; }

}  // namespace duplicates
