/*
 * Hands out page-aligned memory in whole pages, from the heap for small sizes and mapped from the
 * system for large ones. Room keeps the block while it is big enough and otherwise replaces it.
 * ThreadBuffer stores one such buffer for each thread under a pthread key, whose destructor
 * function deletes it when the thread ends.
 */
#include "platform/AlignedBuffer.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include <new>

namespace platform {

std::size_t PageSize() {
  static const std::size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return size;
}

std::size_t RoundUpToPages(std::size_t size) {
  const std::size_t page = PageSize();
  // With pages of 4096, 5000 becomes 9095 / 4096 = 2 pages, so 8192; an exact multiple stays as it
  // is.
  return (size + page - 1) / page * page;
}

namespace {

// From this size on a buffer is mapped: the heap would keep an aligned block's pages in use after
// it is freed, a few megabytes for each reader thread.
constexpr std::size_t kMappedFrom = 128 * 1024;

}  // namespace

unsigned char* AlignedBuffer::Room(std::size_t size) {
  if (size <= capacity_ && bytes_) return bytes_;
  // Released before the new block is requested, so the two never take up memory together, and a
  // failed request leaves an empty buffer that can be used again.
  Release();
  // Size 0 still gets one page, so the result is never null.
  const std::size_t rounded = RoundUpToPages(size == 0 ? 1 : size);
  void* bytes = nullptr;
  if (rounded >= kMappedFrom) {
    bytes = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) bytes = nullptr;
  } else {
    bytes = std::aligned_alloc(PageSize(), rounded);
  }
  if (bytes == nullptr) throw std::bad_alloc();
  bytes_ = static_cast<unsigned char*>(bytes);
  capacity_ = rounded;
  return bytes_;
}

void AlignedBuffer::Release() {
  if (bytes_ == nullptr) return;
  // The capacity is the rounded size Room compared with the same limit, so it alone tells which
  // call must free the block.
  if (capacity_ >= kMappedFrom) {
    ::munmap(bytes_, capacity_);
  } else {
    std::free(bytes_);
  }
  bytes_ = nullptr;
  capacity_ = 0;
}

ThreadBuffer::ThreadBuffer() {
  pthread_key_t key;
  if (::pthread_key_create(&key,
                           [](void* buffer) { delete static_cast<AlignedBuffer*>(buffer); }) != 0)
    throw std::bad_alloc();
  slot_ = key;
}

ThreadBuffer::~ThreadBuffer() { ::pthread_key_delete(static_cast<pthread_key_t>(slot_)); }

AlignedBuffer& ThreadBuffer::Get() {
  const auto key = static_cast<pthread_key_t>(slot_);
  auto* buffer = static_cast<AlignedBuffer*>(::pthread_getspecific(key));
  if (buffer == nullptr) {
    buffer = new AlignedBuffer;
    ::pthread_setspecific(key, buffer);
  }
  return *buffer;
}

}  // namespace platform
