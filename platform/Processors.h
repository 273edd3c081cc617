// What a run may take of the machine: its processors, and the heap for pictures.
#pragma once

namespace platform {

// The processors this process may run on (a taskset or a container may allow fewer than the
// machine has), as found the first time; at least 1.
int UsableProcessors();

// `asked` threads where that is above 0, one per usable processor otherwise.
int ThreadsToUse(int asked);

// A decoded picture's coefficients take tens of megabytes, which the C library would map afresh
// for every picture and unmap when it is done: the kernel then clears and faults in every page
// again, a fifth of a re-encode's time. While one of these lives, such blocks stay in the heap
// for the next picture; at its end they go back to the system. Where the C library has no such
// setting this does nothing.
class HeapKeptForPictures {
 public:
  HeapKeptForPictures();
  ~HeapKeptForPictures();
  HeapKeptForPictures(const HeapKeptForPictures&) = delete;
  HeapKeptForPictures& operator=(const HeapKeptForPictures&) = delete;
};

}  // namespace platform
