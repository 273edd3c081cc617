// A file far past 32-bit sizes is cut at the right places without being read into memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "SegmentBytes.h"
#include "platform/FileSystem.h"
#include "reduce/SegmentRemoval.h"
#include "support/TempDir.h"

namespace {

using namespace reducetest;
using testsupport::TempDir;

// pwrite takes its own offset, so skipping ahead leaves a hole instead of written zeros. On a
// short write the ASSERT ends only this helper; the calling test runs on, marked as failed.
void WriteAt(int fd, std::int64_t offset, const std::string& bytes) {
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

// Reads just the wanted range, so the test can look past four gibibytes with a buffer of a few
// bytes.
std::string ReadAt(const std::string& path, std::int64_t offset, std::size_t count) {
  platform::ReadFile file(path);
  std::string bytes(count, '\0');
  file.ReadExactlyAt(offset, bytes.data(), count);
  return bytes;
}

TEST(LargeFile, ASparseFourGibibyteFileIsCutWithSixtyFourBitOffsets) {
  TempDir dir;
  const std::string path = dir / "big.jpg";
  const std::int64_t size = (std::int64_t{4} << 30) + (1 << 20);
  const std::string app1 = Segment(0xE1, 5000), comment = Segment(0xFE, "comment");
  const std::string kept = kStartOfImage + Segment(0xE0, 14);
  const std::string header = Segment(0xDB, 64) + Segment(0xDA, 10);
  const std::string middle = "beyond four gibibytes";
  // Cut to 32 bits, this offset would become 100. The 5004-byte application segment and the
  // 11-byte comment go, so the text must move from 4294967396 to 4294962381, across the 32-bit
  // border.
  const std::int64_t middleAt = (std::int64_t{1} << 32) + 100;
  const std::string trailing(1000, 'T');
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    WriteAt(fd, 0, kept + app1 + comment + header);
    WriteAt(fd, middleAt, middle);
    WriteAt(fd, size - 2 - static_cast<std::int64_t>(trailing.size()), kEndOfImage + trailing);
    // The end of a file counts as a hole too, so only an answer below size means a real one.
    const bool sparse = lseek(fd, 0, SEEK_HOLE) < size;
    close(fd);
    if (!sparse) GTEST_SKIP() << "the file system keeps no holes";
  }

  platform::ReplacementBatch batch;
  reduce::ReductionContext context;
  context.scratchFilePath = dir / "ZSpeicher.mrv";
  context.batch = &batch;
  reduce::ReduceFile(path, {true, true, true}, context);
  reduce::CommitBatch(context);

  const std::int64_t cut = static_cast<std::int64_t>(app1.size() + comment.size());
  const std::int64_t saved = cut + static_cast<std::int64_t>(trailing.size());
  EXPECT_EQ(context.BytesSaved, saved);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size - saved);
  // st_blocks counts units of 512 bytes: a file of over 4 GiB may occupy less than 16 MiB.
  EXPECT_LT(st.st_blocks * 512, 16 << 20) << "the holes were written out";
  EXPECT_EQ(ReadAt(path, 0, kept.size() + header.size()), kept + header);
  EXPECT_EQ(ReadAt(path, middleAt - cut, middle.size()), middle);
  EXPECT_EQ(ReadAt(path, st.st_size - 2, 2), kEndOfImage);

  // The scratch file holds the content after the last front cut, trailing data included.
  ASSERT_EQ(stat(context.scratchFilePath.c_str(), &st), 0);
  // The trailing cut does not show here, so the scratch file is 1000 bytes longer than the reduced
  // picture.
  EXPECT_EQ(st.st_size, size - cut);
  EXPECT_EQ(ReadAt(context.scratchFilePath, middleAt - cut, middle.size()), middle);
  EXPECT_EQ(ReadAt(context.scratchFilePath, st.st_size - 3, 3), "TTT");
}

}  // namespace
