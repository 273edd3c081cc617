#include "reduce/SegmentRemoval.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/FileSystem.h"

namespace reduce {
namespace {

using Bytes = std::span<const std::uint8_t>;
using MarkerTest = bool (*)(std::uint8_t code);

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kComment = 0xFE;
// The end-of-image test passes over files this small as well.
constexpr std::int64_t kLargestUntrimmedSize = 25;

bool IsApplicationMarker(std::uint8_t code) {
  return code == 0xE1 || code == 0xE2 || code == 0xEC || code == 0xED || code == 0xEE;
}

bool IsCommentMarker(std::uint8_t code) { return code == kComment; }

// The front window holds the pair offsets 0 up to this count, excluded: 5 % of the file with the
// fraction dropped.
std::int64_t FrontWindowPairs(std::int64_t size) { return size / 20; }

// The lowest pair offset of the back window: three quarters of the size, a half going to the
// even neighbour.
std::int64_t BackWindowStart(std::int64_t size) {
  const std::int64_t threeQuarters = 3 * size;
  std::int64_t start = threeQuarters / 4;
  const std::int64_t remainder = threeQuarters % 4;
  if (remainder == 3 || (remainder == 2 && start % 2 == 1)) ++start;
  return start;
}

// The index of the first pair in `bytes` that is a marker `isMarker` accepts, or -1.
std::int64_t FirstMarker(Bytes bytes, MarkerTest isMarker) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == kMarkerPrefix && isMarker(bytes[i + 1])) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// The index of the last end-of-image pair in `bytes`, or -1.
std::int64_t LastEndOfImage(Bytes bytes) {
  for (std::size_t i = bytes.size(); i >= 2; --i) {
    if (bytes[i - 2] == kMarkerPrefix && bytes[i - 1] == kEndOfImage) {
      return static_cast<std::int64_t>(i - 2);
    }
  }
  return -1;
}

// The offset just past the segment whose marker lies at `offset`; `header` begins at the marker.
// The length is taken as it stands, even below its own two bytes.
std::int64_t SegmentEnd(std::int64_t offset, Bytes header) {
  return offset + 2 + header[2] * 256 + header[3];
}

// Where the trailing data begins, given the back window that starts at `windowStart`; nothing
// when the window holds no end-of-image marker.
std::optional<std::int64_t> TrailingDataStart(std::int64_t windowStart, Bytes window) {
  const std::int64_t found = LastEndOfImage(window);
  if (found < 0) return std::nullopt;
  return windowStart + found + 2;
}

// A found marker means the file is about to be opened for writing, which a read-only file
// refuses before anything at all is touched.
void ThrowIfReadOnly(const std::string& path) {
  if (platform::IsReadOnly(path)) throw platform::FileError(platform::OpenErrorText(path));
}

// The scratch file, closed when the object ends. Its old content is overwritten in place and the
// rest cut off, rather than the file emptied first: on ext4 emptying a file makes the next close
// start writing it out, and the next emptying wait for that, which costs a disk access per file.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw platform::FileError(platform::CreateErrorText(path));
  }
  ~ScratchFile() { ::close(fd_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Leaves exactly `bytes` in the file.
  void Hold(Bytes bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw platform::FileError(platform::kStreamWriteError);
      done += static_cast<std::size_t>(written);
    }
    if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
      throw platform::FileError(platform::kStreamWriteError);
    }
  }

 private:
  int fd_;
};

// Puts the new content in place of the file and counts the bytes saved only once it is there.
void Commit(const platform::ReadFile& file, Bytes content, std::int64_t saved,
            ReductionContext& context) {
  if (saved > 0 && context.batch) {
    context.batch->Stage(file, content.data(), content.size());
  } else if (saved > 0) {
    platform::ReplaceFileContent(file, content.data(), content.size());
  }
  context.BytesSaved += saved;
}

// --- One operation at a time, each cut written out at once ---------------------------------

enum class CutOutcome { NoMarker, PastEnd, Cut };

CutOutcome CutFirstSegment(const std::string& path, MarkerTest isMarker,
                           ReductionContext& context) {
  platform::ReadFile file(path);
  file.LockExclusive();
  const std::int64_t size = file.Size();
  const std::int64_t pairs = FrontWindowPairs(size);
  if (pairs == 0) return CutOutcome::NoMarker;

  // The window's pairs and the length field behind the last of them.
  std::vector<std::uint8_t> front(static_cast<std::size_t>(pairs + 3));
  file.ReadExactlyAt(0, front.data(), front.size());
  const std::int64_t offset = FirstMarker(Bytes(front).first(pairs + 1), isMarker);
  if (offset < 0) return CutOutcome::NoMarker;
  const std::int64_t end = SegmentEnd(offset, Bytes(front).subspan(offset));

  ThrowIfReadOnly(path);
  ScratchFile scratch(context.scratchFilePath);
  if (end > size) {
    scratch.Hold(Bytes(front).first(offset));
    return CutOutcome::PastEnd;
  }
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(size - (end - offset)));
  std::copy_n(front.begin(), offset, kept.begin());
  file.ReadExactlyAt(end, kept.data() + offset, static_cast<std::size_t>(size - end));
  scratch.Hold(kept);
  Commit(file, kept, end - offset, context);
  return CutOutcome::Cut;
}

// --- All ticked operations of one file in memory --------------------------------------------

// The whole content of a file while segments are cut out of it. Cuts only widen a gap, and the
// bytes move only as far as the gap travels, so a file with thousands of tiny segments costs one
// pass over its bytes, not one per segment.
class CuttableContent {
 public:
  explicit CuttableContent(const platform::ReadFile& file)
      : storage_(std::make_unique_for_overwrite<std::uint8_t[]>(file.Size())),
        capacity_(file.Size()) {
    file.ReadExactlyAt(0, storage_.get(), static_cast<std::size_t>(capacity_));
  }

  std::int64_t Size() const { return capacity_ - (gapEnd_ - gapBegin_); }

  // The bytes from `offset` on, `count` of them, side by side.
  Bytes View(std::int64_t offset, std::int64_t count) {
    MoveGapTo(offset);
    return Bytes(storage_.get() + gapEnd_, static_cast<std::size_t>(count));
  }

  void Cut(std::int64_t begin, std::int64_t end) {
    MoveGapTo(begin);
    gapEnd_ += end - begin;
  }

  Bytes All() {
    MoveGapTo(Size());
    return Bytes(storage_.get(), static_cast<std::size_t>(Size()));
  }

 private:
  void MoveGapTo(std::int64_t offset) {
    std::uint8_t* const bytes = storage_.get();
    if (offset < gapBegin_) {
      const std::int64_t count = gapBegin_ - offset;
      std::memmove(bytes + gapEnd_ - count, bytes + offset, static_cast<std::size_t>(count));
      gapEnd_ -= count;
    } else if (offset > gapBegin_) {
      const std::int64_t count = offset - gapBegin_;
      std::memmove(bytes + gapBegin_, bytes + gapEnd_, static_cast<std::size_t>(count));
      gapEnd_ += count;
    }
    gapBegin_ = offset;
  }

  std::unique_ptr<std::uint8_t[]> storage_;
  std::int64_t capacity_;
  // Content offsets below gapBegin_ lie at the same place in storage_, the rest from gapEnd_ on.
  std::int64_t gapBegin_ = 0;
  std::int64_t gapEnd_ = 0;
};

// What the ticked operations do to one file, worked out before anything is written.
struct Reduction {
  // Some operation found its marker, so it would open the file for writing.
  bool matched = false;
  // The last front operation that found a marker leaves this many leading bytes of the content
  // in the scratch file.
  std::optional<std::int64_t> scratchSize;
  std::int64_t saved = 0;
};

void CutFrontSegments(CuttableContent& content, MarkerTest isMarker, bool repeat,
                      Reduction& reduction) {
  std::int64_t from = 0;
  for (;;) {
    const std::int64_t pairs = FrontWindowPairs(content.Size());
    if (from >= pairs) return;
    const std::int64_t found = FirstMarker(content.View(from, pairs + 1 - from), isMarker);
    if (found < 0) return;
    const std::int64_t offset = from + found;
    const std::int64_t end = SegmentEnd(offset, content.View(offset, 4));
    reduction.matched = true;
    if (end > content.Size()) {
      reduction.scratchSize = offset;
      return;
    }
    content.Cut(offset, end);
    reduction.saved += end - offset;
    reduction.scratchSize = content.Size();
    if (!repeat) return;
    // The pairs before the cut held no marker and are unchanged; only the one across it is new.
    from = std::max<std::int64_t>(offset - 1, 0);
  }
}

// The size the content keeps once its trailing data is gone.
std::int64_t TrimmedSize(Bytes content, Reduction& reduction) {
  const auto size = static_cast<std::int64_t>(content.size());
  if (size <= kLargestUntrimmedSize) return size;
  const std::int64_t start = BackWindowStart(size);
  const std::optional<std::int64_t> kept = TrailingDataStart(start, content.subspan(start));
  if (!kept) return size;
  reduction.matched = true;
  reduction.saved += size - *kept;
  return *kept;
}

}  // namespace

void RemoveApplicationSegments(const std::string& path, ReductionContext& context) {
  while (CutFirstSegment(path, IsApplicationMarker, context) == CutOutcome::Cut) {
  }
}

void RemoveCommentSegment(const std::string& path, ReductionContext& context) {
  CutFirstSegment(path, IsCommentMarker, context);
}

void RemoveTrailingData(const std::string& path, ReductionContext& context) {
  platform::ReadFile file(path);
  file.LockExclusive();
  const std::int64_t size = file.Size();
  if (size <= kLargestUntrimmedSize) return;
  const std::int64_t start = BackWindowStart(size);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(size - start));
  file.ReadExactlyAt(start, window.data(), window.size());
  const std::optional<std::int64_t> kept = TrailingDataStart(start, window);
  if (!kept) return;

  ThrowIfReadOnly(path);
  if (*kept == size) return;
  std::vector<std::uint8_t> content(static_cast<std::size_t>(*kept));
  file.ReadExactlyAt(0, content.data(), content.size());
  Commit(file, content, size - *kept, context);
}

void ReduceFile(const std::string& path, const ReductionOperations& operations,
                ReductionContext& context) {
  if (!operations.applicationSegments && !operations.comment && !operations.trailingData) return;
  platform::ReadFile file(path);
  file.LockExclusive();
  CuttableContent content(file);

  Reduction reduction;
  if (operations.applicationSegments) {
    CutFrontSegments(content, IsApplicationMarker, true, reduction);
  }
  if (operations.comment) CutFrontSegments(content, IsCommentMarker, false, reduction);
  const Bytes all = content.All();
  const std::int64_t keptSize =
      operations.trailingData ? TrimmedSize(all, reduction) : static_cast<std::int64_t>(all.size());
  if (!reduction.matched) return;

  ThrowIfReadOnly(path);
  if (reduction.scratchSize) {
    ScratchFile scratch(context.scratchFilePath);
    scratch.Hold(all.first(static_cast<std::size_t>(*reduction.scratchSize)));
  }
  Commit(file, all.first(static_cast<std::size_t>(keptSize)), reduction.saved, context);
}

}  // namespace reduce
