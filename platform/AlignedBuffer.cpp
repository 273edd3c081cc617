#include "platform/AlignedBuffer.h"

#include <unistd.h>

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
  return (size + page - 1) / page * page;
}

unsigned char* AlignedBuffer::Room(std::size_t size) {
  if (size > capacity_ || !bytes_) {
    const std::size_t rounded = RoundUpToPages(size == 0 ? 1 : size);
    void* bytes = std::aligned_alloc(PageSize(), rounded);
    if (bytes == nullptr) throw std::bad_alloc();
    bytes_.reset(static_cast<unsigned char*>(bytes));
    capacity_ = rounded;
  }
  return bytes_.get();
}

}  // namespace platform
