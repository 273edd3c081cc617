// Jobs numbered 0 to count-1 run on a few threads while one thread takes their results in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace duplicates {

class OrderedWork {
 public:
  // job(i, stop) for every i below count, in chunks of `chunk` jobs taken in order by `threads`
  // threads, so that the thread going through the results in order mostly finds them done. A
  // job should return soon once `stop` is set.
  using Job = std::function<void(std::size_t, const std::atomic<bool>& stop)>;
  OrderedWork(std::size_t count, std::size_t chunk, int threads, Job job);
  // Stops the jobs not yet begun and waits for the threads.
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Waits until job i has run, asking `interrupted` every few milliseconds meanwhile; false
  // when it answered true. An exception that left job i is thrown here.
  bool Wait(std::size_t i, const std::function<bool()>& interrupted);
  // The same without throwing what left job i.
  bool AwaitRun(std::size_t i, const std::function<bool()>& interrupted);
  // Waits until every job has run, looking after nothing else meanwhile. An exception that left
  // a job is thrown here.
  void WaitForAll();

 private:
  void Run();

  std::size_t count_;
  std::size_t chunk_;
  Job job_;
  std::atomic<bool> stop_ = false;
  std::atomic<std::size_t> nextChunk_ = 0;
  std::unique_ptr<std::atomic<bool>[]> chunkDone_;
  static constexpr std::size_t kNoChunk = static_cast<std::size_t>(-1);
  std::mutex mutex_;                     // guards awaitedChunk_ and failures_
  std::size_t awaitedChunk_ = kNoChunk;  // the chunk a thread waits for
  std::condition_variable done_;
  std::vector<std::exception_ptr> failures_;  // per job, filled only once one fails
  std::atomic<bool> failed_ = false;          // failures_ is filled
  std::vector<std::thread> threads_;
};

}  // namespace duplicates
