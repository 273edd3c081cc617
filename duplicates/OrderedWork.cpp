#include "duplicates/OrderedWork.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace duplicates {

namespace {

// How long a wait lasts before the waiting thread looks after its window again.
constexpr std::chrono::milliseconds kPatience{5};

}  // namespace

OrderedWork::OrderedWork(std::size_t count, std::size_t chunk, int threads, Job job)
    : count_(count),
      chunk_(std::max<std::size_t>(chunk, 1)),
      job_(std::move(job)),
      chunkDone_(std::make_unique<std::atomic<bool>[]>((count + chunk_ - 1) / chunk_)) {
  const std::size_t chunks = (count_ + chunk_ - 1) / chunk_;
  const auto wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), chunks);
  try {
    for (std::size_t i = 0; i < wanted; ++i) threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    // As many threads as could be had; with none, the jobs run here and now.
    if (threads_.empty()) Run();
  }
}

OrderedWork::~OrderedWork() {
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
}

void OrderedWork::Run() {
  const std::size_t chunks = (count_ + chunk_ - 1) / chunk_;
  for (std::size_t c = nextChunk_++; c < chunks && !stop_; c = nextChunk_++) {
    const std::size_t end = std::min(count_, (c + 1) * chunk_);
    for (std::size_t i = c * chunk_; i < end; ++i) {
      try {
        job_(i, stop_);
      } catch (...) {
        const std::lock_guard lock(mutex_);
        failures_.resize(count_);
        failures_[i] = std::current_exception();
        failed_.store(true, std::memory_order_release);
      }
    }
    bool awaited = false;
    {
      const std::lock_guard lock(mutex_);
      chunkDone_[c].store(true, std::memory_order_release);
      awaited = awaitedChunk_ == c;
    }
    // Only the chunk the taking thread waits for wakes it: on few processors every other wake
    // would cost a switch of threads for nothing.
    if (awaited) done_.notify_all();
  }
}

bool OrderedWork::Wait(std::size_t i, const std::function<bool()>& interrupted) {
  if (!AwaitRun(i, interrupted)) return false;
  // The lock is taken only once a job has failed: the thread taking the results in order then
  // waits on no reader that finishes a chunk.
  if (!failed_.load(std::memory_order_acquire)) return true;
  const std::lock_guard lock(mutex_);
  if (failures_[i]) std::rethrow_exception(failures_[i]);
  return true;
}

bool OrderedWork::AwaitRun(std::size_t i, const std::function<bool()>& interrupted) {
  std::atomic<bool>& done = chunkDone_[i / chunk_];
  if (!done.load(std::memory_order_acquire)) {
    std::unique_lock lock(mutex_);
    awaitedChunk_ = i / chunk_;
    while (!done_.wait_for(lock, kPatience,
                           [&done] { return done.load(std::memory_order_acquire); })) {
      lock.unlock();
      const bool giveUp = interrupted();
      lock.lock();
      if (giveUp) {
        awaitedChunk_ = kNoChunk;
        return false;
      }
    }
    awaitedChunk_ = kNoChunk;
  }
  return true;
}

void OrderedWork::WaitForAll() {
  for (std::size_t i = 0; i < count_; ++i) Wait(i, [] { return false; });
}

}  // namespace duplicates
