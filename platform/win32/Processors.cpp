#include "platform/Processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace platform {

int UsableProcessors() {
  static const int processors = [] {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
      return std::popcount(static_cast<unsigned long long>(process));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  }();
  return processors;
}

int ThreadsToUse(int asked) { return asked > 0 ? asked : UsableProcessors(); }

// The Windows heap keeps large blocks of its own accord; there is nothing to set.
HeapKeptForPictures::HeapKeptForPictures() = default;
HeapKeptForPictures::~HeapKeptForPictures() = default;

}  // namespace platform
