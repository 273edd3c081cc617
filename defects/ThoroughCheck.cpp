/*
 * Checks the pictures of a list on worker threads, a limited stretch ahead of the file being asked
 * for, and hands out the verdicts by index. Workers claim an index through next_, check the file
 * without the lock and store the outcome under mutex_. A caller raises asked_, which lets the
 * workers go on, and waits on the same condition variable as they do, hence notify_all.
 */
#include "defects/ThoroughCheck.h"

#include <algorithm>

#include "duplicates/OrderedWork.h"
#include "platform/FileSystem.h"
#include "platform/Processors.h"

namespace defects {

jpeg::PictureVerdict CheckPictureFile(const std::string& path) {
  const platform::ReadFile file(path);
  if (file.Size() > jpeg::kLargestCheckedFile)
    return {jpeg::PictureState::Damaged, jpeg::Damage::TooLarge, {}};
  // Each worker keeps its buffer from file to file: fresh memory for every picture would cost
  // the workers page faults they take one after the other.
  thread_local std::vector<std::uint8_t> buffer;
  constexpr std::size_t kKeptBuffer = std::size_t{64} << 20;
  // Swapping frees the memory, which resize would not: a buffer grown past 64 MiB is given up at
  // the worker's next file.
  if (buffer.capacity() > kKeptBuffer) std::vector<std::uint8_t>().swap(buffer);
  buffer.resize(static_cast<std::size_t>(file.Size()));
  // A file that shrank since it was opened has been cut, and is judged as the bytes it still has.
  const std::size_t read = file.ReadAt(0, buffer.data(), buffer.size());
  return jpeg::CheckPicture(std::span(buffer).first(read));
}

unsigned CheckThreadCount() { return static_cast<unsigned>(platform::UsableProcessors()); }

ThoroughCheck::ThoroughCheck(std::vector<std::string> paths, unsigned threads)
    : paths_(std::move(paths)), outcomes_(paths_.size()), ahead_(2 * std::size_t{threads}) {
  const std::size_t count = std::min<std::size_t>(threads, paths_.size());
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

ThoroughCheck::~ThoroughCheck() {
  {
    // Set under the lock, or a worker between testing the condition and falling asleep could miss
    // the wake-up, and join would never return.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThoroughCheck::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    // With 4 threads ahead_ is 8: while index 10 is asked for, indices up to 17 can be claimed,
    // then the workers sleep until asked_ rises.
    changed_.wait(
        lock, [this] { return stopping_ || next_ >= paths_.size() || next_ < asked_ + ahead_; });
    if (stopping_ || next_ >= paths_.size()) return;
    const std::size_t index = next_++;
    lock.unlock();
    Outcome outcome;
    try {
      outcome = CheckPictureFile(paths_[index]);
    } catch (const platform::FileError& error) {
      // An exception leaving a thread would end the program, so the text is stored and Taken
      // throws it again in the asking thread.
      outcome = std::string(error.what());
    }
    lock.lock();
    outcomes_[index] = std::move(outcome);
    changed_.notify_all();
  }
}

const jpeg::PictureVerdict& ThoroughCheck::Taken(std::size_t index) const {
  const Outcome& outcome = outcomes_[index];
  if (const auto* error = std::get_if<std::string>(&outcome)) throw platform::FileError(*error);
  return std::get<jpeg::PictureVerdict>(outcome);
}

std::optional<std::reference_wrapper<const jpeg::PictureVerdict>> ThoroughCheck::VerdictWithin(
    std::size_t index, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (index > asked_) {
    asked_ = index;
    changed_.notify_all();
  }
  const auto done = [&] { return !std::holds_alternative<std::monostate>(outcomes_[index]); };
  if (!changed_.wait_for(lock, wait, done)) return std::nullopt;
  return std::cref(Taken(index));
}

const jpeg::PictureVerdict& ThoroughCheck::Verdict(std::size_t index) {
  while (true) {
    if (const auto verdict = VerdictWithin(index, std::chrono::hours(1))) return *verdict;
  }
}

// The returned function holds this object's address and must not be called after its end. It waits
// in slices of 30 ms with whileWaiting in between, and counts only the state Damaged as defective.
std::function<bool(std::size_t, const std::string&)> ThoroughCheck::AsTest(
    std::function<void()> whileWaiting) {
  return [this, whileWaiting = std::move(whileWaiting)](std::size_t index, const std::string&) {
    constexpr std::chrono::milliseconds kPatience(30);
    while (true) {
      if (const auto verdict = VerdictWithin(index, kPatience))
        return verdict->get().state == jpeg::PictureState::Damaged;
      if (whileWaiting) whileWaiting();
    }
  };
}

}  // namespace defects
