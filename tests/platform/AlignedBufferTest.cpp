/*
 * Checks that a buffer's room begins on a page boundary, spans whole pages and is kept when a
 * smaller one is asked for, and that sizes round up to page multiples.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/AlignedBuffer.h"

namespace {

bool OnAPage(const void* bytes) {
  return reinterpret_cast<std::uintptr_t>(bytes) % platform::PageSize() == 0;
}

TEST(AlignedBuffer, EveryRoomStartsOnAPageAndHoldsWholePages) {
  platform::AlignedBuffer buffer;
  const std::size_t page = platform::PageSize();
  // With 4096-byte pages the sizes are 1, 4095, 4096, 4112, 131088 and 12288, so the last request
  // is smaller than the room before it.
  for (std::size_t size :
       {std::size_t{1}, page - 1, page, page + 16, std::size_t{128 * 1024 + 16}, page * 3}) {
    SCOPED_TRACE(size);
    unsigned char* room = buffer.Room(size);
    EXPECT_TRUE(OnAPage(room));
    EXPECT_GE(buffer.Capacity(), size);
    EXPECT_EQ(buffer.Capacity() % page, 0u);
    room[size - 1] = 0x5A;  // the whole room is there to write
  }
  const unsigned char* large = buffer.Data();
  EXPECT_EQ(buffer.Room(1), large);  // a smaller request keeps the room it has
}

TEST(AlignedBuffer, RoundsUpToWholePages) {
  const std::size_t page = platform::PageSize();
  EXPECT_EQ(platform::RoundUpToPages(0), 0u);
  EXPECT_EQ(platform::RoundUpToPages(1), page);
  EXPECT_EQ(platform::RoundUpToPages(page), page);
  EXPECT_EQ(platform::RoundUpToPages(page + 1), 2 * page);
}

}  // namespace
