// Room for file contents read with pread. The kernel copies from the page cache several times
// faster into a buffer that starts on a page than into one that starts a few bytes past it, so
// every buffer a file is read into comes from here.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

// The size of a memory page.
std::size_t PageSize();

// `size` rounded up to whole pages.
std::size_t RoundUpToPages(std::size_t size);

// A page-aligned buffer of whole pages: grown when too small, never cleared. Large ones are
// mapped from the system and given back whole when they go, so that no heap keeps their pages.
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  explicit AlignedBuffer(std::size_t size) { Room(size); }
  ~AlignedBuffer() { Release(); }
  AlignedBuffer(AlignedBuffer&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }

  // At least `size` bytes, starting on a page. Earlier contents are lost when it grows.
  unsigned char* Room(std::size_t size);
  unsigned char* Data() const { return bytes_; }
  std::size_t Capacity() const { return capacity_; }

 private:
  void Release();

  unsigned char* bytes_ = nullptr;
  std::size_t capacity_ = 0;
};

// An AlignedBuffer for each thread that uses it, kept from one use to the next and given back
// when its thread ends. A thread_local one would do on Linux, but on Windows the runtime frees a
// thread's thread_local storage before it destroys the objects in it.
class ThreadBuffer {
 public:
  ThreadBuffer();
  ~ThreadBuffer();
  ThreadBuffer(const ThreadBuffer&) = delete;
  ThreadBuffer& operator=(const ThreadBuffer&) = delete;

  // The calling thread's buffer, empty at its first use.
  AlignedBuffer& Get();

 private:
  unsigned long slot_;
};

}  // namespace platform
