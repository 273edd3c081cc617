#include "duplicates/ContentClasses.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "duplicates/FileCompare.h"
#include "duplicates/OrderedWork.h"
#include "platform/AlignedBuffer.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/ListedFile.h"
#include "platform/Processors.h"

namespace duplicates {

namespace {

// What one reader holds in blocks at a time, spread over the members it reads in step: a group
// of thousands of near-copies gets small blocks, a pair of large files large ones.
constexpr std::size_t kBudget = 512 * 1024;
constexpr std::size_t kKeySide = 4096;  // bytes taken from the start and from the end
constexpr std::size_t kMinKeySide = 128;
constexpr std::size_t kWholeKeyUpTo = 64 * 1024;
constexpr std::size_t kMinBlock = 4096;
constexpr std::size_t kMaxBlock = 1024 * 1024;
// Classes are read side by side when there are this many bytes or more left to read in them,
// of at most this many members each, and fewer than this many are each read across all the
// threads at once.
constexpr std::int64_t kHelpedRest = 64 * 1024 * 1024;
constexpr std::size_t kHelpedClassSize = 8;
constexpr std::size_t kFewClasses = 4;
constexpr int kMaxRunsAcross = 8;
// Groups of this many members or more have their keys read by this many threads.
constexpr std::size_t kKeysSharedFrom = 256;
constexpr std::size_t kKeyRuns = 4;

// Files of at least this size are read in the order of their first extents on the disk, and
// those of the second size their keys announced to the kernel before any is read: from there
// on, the calls cost less than the seeks they may save on a cold disk.
constexpr std::int64_t kOrderedBySpaceFrom = 1024 * 1024;
constexpr std::int64_t kAnnouncedFrom = 64 * 1024;

using Class = std::vector<std::size_t>;  // member numbers, ascending

// Threads kept from one group to the next to help read it. A thread made for each group would
// map its stack and its buffers anew and give them back at its end, and every such change of
// the address space stalls the page faults of all the other readers meanwhile.
class Helpers {
 public:
  ~Helpers() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // task(0) on the calling thread and task(1) to task(count-1) on kept ones, as they come free;
  // returns once every one has run. A task must not wait for another call of this.
  void Run(std::size_t count, const std::function<void(std::size_t)>& task) {
    std::size_t left = count - 1;
    std::condition_variable finished;
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = 1; i < count; ++i) {
        jobs_.push_back([&, i] {
          task(i);
          const std::lock_guard done(mutex_);
          if (--left == 0) finished.notify_all();
        });
      }
      while (threads_.size() < std::min(count - 1, kMostThreads)) {
        threads_.emplace_back([this] { Serve(); });
      }
    }
    work_.notify_all();
    task(0);
    std::unique_lock lock(mutex_);
    finished.wait(lock, [&left] { return left == 0; });
  }

 private:
  static constexpr std::size_t kMostThreads = 16;

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      const std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;  // guards what follows
  std::condition_variable work_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool ending_ = false;
};

Helpers& KeptHelpers() {
  static Helpers helpers;
  return helpers;
}

// How many threads read one group where it is large: as many as the processors the process may
// use, up to a few, since such a group is most of what there is to read at the time.
std::size_t RunsAcross() {
  return static_cast<std::size_t>(std::clamp(platform::UsableProcessors(), 1, kMaxRunsAcross));
}

// A reader's buffer grows by doublings at least: every growth maps new pages, whose first
// touches then fault again, and groups of slowly rising sizes would grow it at every group.
unsigned char* RoomIn(platform::ThreadBuffer& buffer, std::size_t size) {
  platform::AlignedBuffer& room = buffer.Get();
  return room.Room(size > room.Capacity() ? std::max(size, 2 * room.Capacity()) : size);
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

// How many bytes the key takes from each end of a member: a small file whole where the group
// fits the budget, so that one read settles it, else a share of the budget.
std::size_t KeySide(std::span<const GroupMember> group) {
  const auto members = std::max<std::size_t>(group.size(), 1);
  const auto size = static_cast<std::size_t>(group.empty() ? 0 : group.front().size);
  if (size <= kWholeKeyUpTo && size * members <= kBudget) return (size + 1) / 2;
  return Clamp(kBudget / (2 * members), kMinKeySide, kKeySide);
}

class GroupSplitter {
 public:
  GroupSplitter(std::span<const GroupMember> group, std::span<const platform::ListedFolder> folders,
                std::int32_t languageOffset, std::size_t keptOpen, const std::atomic<bool>& stop)
      : group_(group),
        folders_(folders),
        languageOffset_(languageOffset),
        stop_(stop),
        members_(group.size()),
        keepOpen_(group.size() <= keptOpen),
        keySide_(KeySide(group)) {}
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
    // Classes of large files are read side by side, each on a thread of its own; fewer classes
    // than threads are each read by all of them at once, a run of the rest for each. Few
    // members each, so that their descriptors stay few.
    if (!LargeAndFew(pending_)) {
      Drain();
    } else if (pending_.size() < kFewClasses && keepOpen_) {
      for (Class& members : std::exchange(pending_, {})) SplitAcross(members);
    } else {
      KeptHelpers().Run(std::min(pending_.size(), RunsAcross()), [this](std::size_t) { Drain(); });
    }
    return Result();
  }

 private:
  struct Member {
    platform::ListedFile file;
    bool opened = false;        // once opened, a refusal to open it again is an error
    bool refused = false;       // refused at its first opening: no candidate
    std::int64_t resumeAt = 0;  // where the rest of the content is read from
    std::exception_ptr error;
  };

  // Classes that wait for the rest of their content to be read, and classes complete.
  struct Parts {
    std::vector<Class> pending;
    std::vector<Class> final;
  };

  enum class ReadOutcome { Read, Failed, Resized };

  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
  std::int64_t Size() const { return group_.empty() ? 0 : group_.front().size; }

  bool LargeAndFew(const std::vector<Class>& classes) const {
    if (classes.empty()) return false;
    std::int64_t rest = 0;
    for (const Class& members : classes) {
      if (members.size() > kHelpedClassSize) return false;
      const Member& first = members_[members.front()];
      rest += (TailStart() - first.resumeAt) * static_cast<std::int64_t>(members.size());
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
  std::size_t HeadLength() const {
    return static_cast<std::size_t>(std::min<std::int64_t>(Size(), keySide_));
  }
  std::int64_t TailStart() const {
    return std::max<std::int64_t>(static_cast<std::int64_t>(HeadLength()),
                                  Size() - static_cast<std::int64_t>(keySide_));
  }
  std::size_t KeyLength() const {
    return HeadLength() + static_cast<std::size_t>(Size() - TailStart());
  }

  // The members in the order their first bytes lie on the disk, as far as it can be told:
  // opened in the order of their inodes, large ones read in the order of their first extents.
  std::vector<std::size_t> DiskOrder() {
    std::vector<std::pair<std::uint64_t, std::size_t>> places(members_.size());
    for (std::size_t m = 0; m < members_.size(); ++m) places[m] = {group_[m].inode, m};
    std::sort(places.begin(), places.end());
    if (keepOpen_ && Size() >= kOrderedBySpaceFrom) {
      for (auto& [place, m] : places) {
        if (Open(m)) place = members_[m].file.FirstExtent(place);
      }
      std::sort(places.begin(), places.end());
    }
    std::vector<std::size_t> order(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) order[i] = places[i].second;
    return order;
  }

  // Lets the kernel fetch the keys of all members at once, in disk order, while the first are
  // read: a group on a cold disk then waits for its seeks once, not once per member. Where the
  // first member's head is in memory already, the group is taken to be, and the hints, which
  // cost more than a read from memory, are left out. `scratch` holds a head.
  void AnnounceKeys(const std::vector<std::size_t>& order, unsigned char* scratch) {
    if (!keepOpen_ || Size() < kAnnouncedFrom) return;
    const auto first =
        std::find_if(order.begin(), order.end(), [this](std::size_t m) { return Open(m); });
    if (first == order.end() || members_[*first].file.InMemory(0, scratch, HeadLength())) return;
    for (std::size_t m : order) {
      if (!Open(m)) continue;
      const platform::ListedFile& file = members_[m].file;
      file.Announce(0, static_cast<std::int64_t>(HeadLength()));
      file.Announce(TailStart(), Size() - TailStart());
    }
  }

  // Reads the member's key into `key`; Failed also when it cannot be opened.
  ReadOutcome ReadKey(std::size_t m, unsigned char* key) {
    if (Stopped() || !Open(m)) return ReadOutcome::Failed;
    const std::size_t head = HeadLength();
    const std::int64_t tail = TailStart();
    // A small file is its key: one read takes it whole.
    const ReadOutcome outcome =
        tail == static_cast<std::int64_t>(head)
            ? ReadToEnd(m, 0, key, static_cast<std::size_t>(Size()))
            : (Read(m, 0, key, head)
                   ? ReadToEnd(m, tail, key + head, static_cast<std::size_t>(Size() - tail))
                   : ReadOutcome::Failed);
    if (outcome == ReadOutcome::Read) members_[m].resumeAt = static_cast<std::int64_t>(head);
    if (outcome == ReadOutcome::Resized || !keepOpen_) Close(m);
    return outcome;
  }

  // The keys of a large group are read by several threads, each taking a run of the members in
  // disk order, so that one group of thousands of files keeps more than one reader busy.
  std::vector<ReadOutcome> ReadKeys(const std::vector<std::size_t>& order, unsigned char* keys,
                                    std::size_t slot) {
    std::vector<ReadOutcome> outcomes(members_.size(), ReadOutcome::Failed);
    const auto readRun = [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        outcomes[order[i]] = ReadKey(order[i], keys + order[i] * slot);
      }
    };
    const std::size_t runs = order.size() >= kKeysSharedFrom ? kKeyRuns : 1;
    const std::size_t span = (order.size() + runs - 1) / runs;
    if (runs == 1) {
      readRun(0, order.size());
      return outcomes;
    }
    KeptHelpers().Run((order.size() + span - 1) / span, [&](std::size_t run) {
      readRun(run * span, std::min((run + 1) * span, order.size()));
    });
    return outcomes;
  }

  void SplitByKey(Parts& out) {
    // One byte past each key tells whether the file still ends where it was listed to.
    const std::size_t keyRoom = 2 * keySide_ + 1;
    const std::size_t slot =
        keyRoom > platform::PageSize() ? platform::RoundUpToPages(keyRoom) : keyRoom;
    unsigned char* const keys = RoomIn(keys_, members_.size() * slot);
    const std::vector<std::size_t> order = DiskOrder();
    AnnounceKeys(order, keys);
    const std::vector<ReadOutcome> outcomes = ReadKeys(order, keys, slot);
    Class readable;
    for (std::size_t m = 0; m < members_.size(); ++m) {
      if (outcomes[m] == ReadOutcome::Read) readable.push_back(m);
      if (outcomes[m] == ReadOutcome::Resized) out.final.push_back({m});
    }
    if (readable.empty()) return;
    std::vector<Class> parts;
    const std::size_t length = KeyLength();
    SplitBy(
        readable,
        [&readable, keys, slot, length](std::size_t a, std::size_t b) {
          return std::memcmp(keys + readable[a] * slot, keys + readable[b] * slot, length);
        },
        parts);
    for (Class& part : parts) Settle(std::move(part), out);
  }

  // A class whose members are equal as far as they were read is final when nothing of them is
  // left to read or it has a single member; otherwise it waits for the rest.
  void Settle(Class members, Parts& out) {
    const Member& first = members_[members.front()];
    if (members.size() < 2 || first.resumeAt >= TailStart()) {
      for (std::size_t m : members) Close(m);
      out.final.push_back(std::move(members));
      return;
    }
    out.pending.push_back(std::move(members));
  }

  std::size_t BlockFor(std::size_t members, std::size_t rest) const {
    return std::min(Clamp(kBudget / members, kMinBlock, kMaxBlock) / kMinBlock * kMinBlock, rest);
  }

  // Reads the members in step block by block up to their tail until they part or end.
  void SplitByRest(Class members, Parts& out) {
    const std::int64_t end = TailStart();
    const auto rest = static_cast<std::size_t>(end - members_[members.front()].resumeAt);
    const std::size_t block = BlockFor(members.size(), rest);
    // Each member's block starts on a page of its own, also when the last one is short.
    const std::size_t stride = platform::RoundUpToPages(block);
    unsigned char* const blocks = RoomIn(blocks_, members.size() * stride);
    while (members.size() >= 2 && !Stopped()) {
      const std::int64_t offset = members_[members.front()].resumeAt;
      if (offset >= end) break;
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(block), end - offset));
      Class readable;
      for (std::size_t m : members) {
        if (Open(m) && Read(m, offset, blocks + readable.size() * stride, count))
          readable.push_back(m);
        if (!keepOpen_) Close(m);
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

  // How the members of a class part within one run of their bytes: equal labels, equal bytes.
  struct RunLabels {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::vector<int> labels;
    // Per member that failed a read in the run: the members still equal to it there, itself
    // included. Empty for the others.
    std::vector<Class> failedAmong;
  };

  // A class of a few large files, all open, read by several threads at once, each through a run
  // of the rest of its own: members equal in every run are equal. A member that fails a read
  // gets its error only where reading in step would have met the failure, that is where some
  // other member was still equal to it up to there.
  void SplitAcross(const Class& members) {
    const std::int64_t from = members_[members.front()].resumeAt;
    const std::int64_t to = TailStart();
    const auto runCount = static_cast<std::int64_t>(RunsAcross());
    const std::int64_t span = ((to - from + runCount - 1) / runCount + kMinBlock - 1) /
                              static_cast<std::int64_t>(kMinBlock) *
                              static_cast<std::int64_t>(kMinBlock);
    std::vector<RunLabels> runs;
    for (std::int64_t begin = from; begin < to; begin += span) {
      runs.push_back({begin, std::min(begin + span, to), {}, {}});
    }
    KeptHelpers().Run(runs.size(), [&](std::size_t r) { LabelRun(members, runs[r]); });
    if (Stopped()) return;
    CollectRuns(members, runs);
  }

  void CollectRuns(const Class& members, const std::vector<RunLabels>& runs) {
    std::vector<std::size_t> failedIn(members.size(), runs.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      for (std::size_t r = runs.size(); r-- > 0;) {
        if (!runs[r].failedAmong[i].empty()) failedIn[i] = r;
      }
    }
    const auto equalBefore = [&runs](std::size_t i, std::size_t j, std::size_t run) {
      for (std::size_t r = 0; r < run; ++r) {
        if (runs[r].labels[i] != runs[r].labels[j]) return false;
      }
      return true;
    };
    std::map<std::vector<int>, Class> classes;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::size_t m = members[i];
      members_[m].resumeAt = TailStart();
      Close(m);
      const std::size_t failed = failedIn[i];
      if (failed == runs.size()) {
        std::vector<int> labels;
        for (const RunLabels& run : runs) labels.push_back(run.labels[i]);
        classes[labels].push_back(m);
        continue;
      }
      const Class& among = runs[failed].failedAmong[i];
      if (std::any_of(among.begin(), among.end(), [&](std::size_t j) {
            return j != i && failedIn[j] >= failed && equalBefore(i, j, failed);
          })) {
        members_[m].error = ReadError(m);
      } else {
        final_.push_back({m});
      }
    }
    for (auto& [labels, part] : classes) final_.push_back(std::move(part));
  }

  // Each run is read whole, also when an earlier one has parted every member already: where a
  // member fails a read, the runs before it tell whether reading in step would have got there.
  void LabelRun(const Class& members, RunLabels& run) {
    run.labels.assign(members.size(), 0);
    run.failedAmong.assign(members.size(), {});
    const std::size_t block =
        BlockFor(members.size(), static_cast<std::size_t>(run.end - run.begin));
    const std::size_t stride = platform::RoundUpToPages(block);
    unsigned char* const blocks = RoomIn(blocks_, members.size() * stride);
    // Positions in `members`, in parts still equal in this run.
    std::vector<Class> live(1, Class(members.size()));
    std::iota(live.front().begin(), live.front().end(), std::size_t{0});
    int nextLabel = 1;
    for (std::int64_t offset = run.begin; offset < run.end && !live.empty(); offset += block) {
      if (Stopped()) return;
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(block), run.end - offset));
      std::vector<Class> next;
      for (const Class& part : live) {
        Class readable;
        for (std::size_t i : part) {
          unsigned char* to = blocks + readable.size() * stride;
          if (ReadAt(members_[members[i]].file, offset, to, count) == ReadOutcome::Read) {
            readable.push_back(i);
          } else {
            run.failedAmong[i] = part;
            run.labels[i] = -1;
          }
        }
        std::vector<Class> parts;
        SplitBy(
            readable,
            [blocks, stride, count](std::size_t a, std::size_t b) {
              return std::memcmp(blocks + a * stride, blocks + b * stride, count);
            },
            parts);
        for (std::size_t p = 0; p < parts.size(); ++p) {
          const int label = p == 0 ? run.labels[parts[p].front()] : nextLabel++;
          for (std::size_t i : parts[p]) run.labels[i] = label;
          if (parts[p].size() >= 2) next.push_back(std::move(parts[p]));
        }
      }
      live = std::move(next);
    }
  }

  bool Open(std::size_t m) {
    Member& member = members_[m];
    if (member.file.IsOpen()) return true;
    if (member.error || member.refused) return false;
    const char* path = group_[m].path;
    const std::uint32_t folder = group_[m].folder;
    const platform::ListedFile::Opening opening =
        member.file.Open(path, folder < folders_.size() ? &folders_[folder] : nullptr);
    if (opening == platform::ListedFile::Opening::Opened) {
      member.opened = true;
      return true;
    }
    // The comparer refuses a name that is no regular file before it opens anything.
    if (!platform::IsFile(path)) {
      member.error = std::make_exception_ptr(MissingFile(path, languageOffset_));
    } else if (member.opened || opening != platform::ListedFile::Opening::Denied) {
      member.error = std::make_exception_ptr(platform::FileError(platform::OpenErrorText(path)));
    } else {
      member.refused = true;
    }
    return false;
  }

  void Close(std::size_t m) {
    Member& member = members_[m];
    member.file.Close();
  }

  // What a comparison of the member raises when its read fails: a pipe or folder put in its
  // place is no file to the comparer.
  std::exception_ptr ReadError(std::size_t m) const {
    if (!platform::IsFile(group_[m].path)) {
      return std::make_exception_ptr(MissingFile(group_[m].path, languageOffset_));
    }
    return std::make_exception_ptr(platform::FileError(platform::kStreamReadError));
  }

  // Reads `count` bytes at `offset`; Failed when the file ends before them. With `probe` the
  // buffer has room for one byte more.
  static ReadOutcome ReadAt(const platform::ListedFile& file, std::int64_t offset,
                            unsigned char* to, std::size_t count, bool probe = false) {
    const std::size_t wanted = count + (probe ? 1 : 0);
    std::size_t done = 0;
    for (;;) {
      const std::int64_t got =
          file.ReadSomeAt(offset + static_cast<std::int64_t>(done), to + done, wanted - done);
      if (got < 0) return ReadOutcome::Failed;
      done += static_cast<std::size_t>(got);
      // A regular file reads short only at its end.
      if (got == 0 || done >= count) break;
    }
    if (done == count) return ReadOutcome::Read;
    return probe ? ReadOutcome::Resized : ReadOutcome::Failed;
  }

  bool Read(std::size_t m, std::int64_t offset, unsigned char* to, std::size_t count) {
    if (ReadAt(members_[m].file, offset, to, count) == ReadOutcome::Read) return true;
    Fail(m);
    return false;
  }

  // Reads the last `count` bytes the listed size leaves at `offset`, and tells a file that no
  // longer ends there.
  ReadOutcome ReadToEnd(std::size_t m, std::int64_t offset, unsigned char* to, std::size_t count) {
    const ReadOutcome outcome = ReadAt(members_[m].file, offset, to, count, true);
    if (outcome == ReadOutcome::Failed) Fail(m);
    return outcome;
  }

  void Fail(std::size_t m) {
    Close(m);
    members_[m].error = ReadError(m);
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

  std::span<const GroupMember> group_;
  std::span<const platform::ListedFolder> folders_;
  std::int32_t languageOffset_;
  const std::atomic<bool>& stop_;
  std::vector<Member> members_;
  bool keepOpen_;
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

GroupClasses SplitIntoClasses(std::span<const GroupMember> members, std::int32_t languageOffset,
                              std::size_t keptOpen, const std::atomic<bool>& stop,
                              std::span<const platform::ListedFolder> folders) {
  return GroupSplitter(members, folders, languageOffset, keptOpen, stop).Split();
}

std::size_t KeptOpenPerReader(int readers) {
  const std::size_t allowed = platform::OpenFilesAllowed();
  if (allowed == 0) return 64;
  // Half the limit goes to the readers, the rest stays with the program.
  return std::max<std::size_t>(16, allowed / (2 * static_cast<std::size_t>(std::max(readers, 1))));
}

}  // namespace duplicates
