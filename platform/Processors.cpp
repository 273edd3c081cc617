/*
 * Tells how many threads are worth starting, and shifts the C library's heap thresholds for the
 * life of a HeapKeptForPictures object. The thresholds count for the whole process, not just for
 * the thread that made the object.
 */
#include "platform/Processors.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace platform {
namespace {

// The largest threshold the C library takes for blocks from the heap, on 64-bit systems.
constexpr int kLargestHeapBlock = 32 << 20;
constexpr int kKeptAtTheTop = 1 << 30;
constexpr int kLibraryDefault = 128 << 10;

void SetHeapThresholds([[maybe_unused]] int mapThreshold, [[maybe_unused]] int trimThreshold) {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, mapThreshold);
  ::mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

}  // namespace

int UsableProcessors() {
  static const int processors = [] {
    cpu_set_t usable;
    if (::sched_getaffinity(0, sizeof usable, &usable) == 0) return std::max(1, CPU_COUNT(&usable));
    // Reached when the affinity mask cannot be read; hardware_concurrency may answer 0, hence the
    // lower bound.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  }();
  return processors;
}

int ThreadsToUse(int asked) { return asked > 0 ? asked : UsableProcessors(); }

HeapKeptForPictures::HeapKeptForPictures() { SetHeapThresholds(kLargestHeapBlock, kKeptAtTheTop); }

HeapKeptForPictures::~HeapKeptForPictures() {
  // mallopt cannot report the earlier values, so fixed ones are set: 128 << 10 is 131072 bytes.
  SetHeapThresholds(kLibraryDefault, kLibraryDefault);
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace platform
