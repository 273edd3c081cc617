// The thorough check over a work list: every file's picture data decoded on worker threads, ahead
// of a run that takes the verdicts in the list's order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "jpeg/DecodeCheck.h"

namespace defects {

// Reads the file whole and checks its picture. Throws platform::FileError naming the file when it
// cannot be opened or read, as the end-of-image test does; a file above kLargestCheckedFile is
// damaged (too large) without being read.
jpeg::PictureVerdict CheckPictureFile(const std::string& path);

// One worker per core the process may run on.
unsigned CheckThreadCount();

class ThoroughCheck {
 public:
  // Starts checking at once. Relative paths are taken from the current folder.
  explicit ThoroughCheck(std::vector<std::string> paths, unsigned threads = CheckThreadCount());
  // Lets every worker finish the file it is on; no further file is begun.
  ~ThoroughCheck();
  ThoroughCheck(const ThoroughCheck&) = delete;
  ThoroughCheck& operator=(const ThoroughCheck&) = delete;

  // The verdict on the file at the index, waiting for it as long as it takes; throws the
  // platform::FileError that reading it raised.
  const jpeg::PictureVerdict& Verdict(std::size_t index);
  // The same, but gives up after the wait: nullopt while the file is still being checked.
  std::optional<std::reference_wrapper<const jpeg::PictureVerdict>> VerdictWithin(
      std::size_t index, std::chrono::milliseconds wait);

  // The hook a defect run takes in place of the end-of-image test: defective means damaged.
  // `whileWaiting` runs between short waits for a slow file (the window's pending events).
  std::function<bool(std::size_t index, const std::string& path)> AsTest(
      std::function<void()> whileWaiting = {});

 private:
  using Outcome = std::variant<std::monostate, jpeg::PictureVerdict, std::string>;

  void Work();
  const jpeg::PictureVerdict& Taken(std::size_t index) const;

  std::vector<std::string> paths_;
  std::vector<Outcome> outcomes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  // Workers stay at most this far ahead of the file asked for, so that a stopped run has not
  // decoded the rest of the list meanwhile.
  std::size_t ahead_ = 0;
  std::size_t asked_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace defects
