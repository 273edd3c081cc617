#include "reduce/SegmentRemoval.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "jpeg/MarkerLayout.h"
#include "platform/AlignedBuffer.h"
#include "platform/FileSystem.h"

namespace reduce {

// The scratch file's content as the last front operation of a batch left it, written when the
// batch is committed.
struct PendingScratch {
  explicit PendingScratch(const std::string& path) : file(path) {}

  platform::InPlaceFile file;
  std::unique_ptr<platform::ReadFile> source;
  std::vector<platform::FileRange> runs;
};

namespace {

using platform::FileRange;
using MarkerTest = bool (*)(std::uint8_t code);

bool IsApplicationMarker(std::uint8_t code) {
  return code == jpeg::kApplication1 || code == jpeg::kApplication2 ||
         code == jpeg::kApplication12 || code == jpeg::kApplication13 ||
         code == jpeg::kApplication14;
}

bool IsCommentMarker(std::uint8_t code) { return code == jpeg::kComment; }

// The front window holds the pair offsets 0 up to this count, excluded: 5 % of the file with the
// fraction dropped.
std::int64_t FrontWindowPairs(std::int64_t size) { return size / 20; }

// The content of a file while segments are cut out of it, as runs of the file's own bytes. Only
// the bytes the cuts look at are ever read.
class Content : public jpeg::ByteSource {
 public:
  explicit Content(const platform::ReadFile& file) : file_(file), size_(file.Size()) {
    if (size_ > 0) runs_.push_back({0, size_});
  }

  std::int64_t Size() const override { return size_; }

  std::uint8_t At(std::int64_t offset) {
    const std::int64_t origin = OriginOf(offset);
    // The walks go over the headers more than once, on both sides of a cut: two blocks hold them.
    for (Block* block : {&blocks_[0], &blocks_[1]}) {
      if (origin >= block->start && origin < block->start + block->count)
        return block->bytes.Data()[origin - block->start];
    }
    std::swap(blocks_[0], blocks_[1]);
    Block& block = blocks_[0];
    block.count = std::min(kBlockSize, file_.Size() - origin);
    file_.ReadExactlyAt(origin, block.bytes.Room(static_cast<std::size_t>(kBlockSize)),
                        static_cast<std::size_t>(block.count));
    block.start = origin;
    return block.bytes.Data()[0];
  }

  void Read(std::int64_t offset, std::uint8_t* buffer, std::size_t count) override {
    while (count > 0) {
      const auto [index, start] = Locate(offset);
      const FileRange& run = runs_[index];
      const std::size_t part = static_cast<std::size_t>(
          std::min<std::int64_t>(run.length - (offset - start), static_cast<std::int64_t>(count)));
      file_.ReadExactlyAt(run.offset + (offset - start), buffer, part);
      buffer += part;
      offset += static_cast<std::int64_t>(part);
      count -= part;
    }
  }

  void Cut(std::int64_t begin, std::int64_t end) {
    std::vector<FileRange> kept;
    kept.reserve(runs_.size() + 1);
    std::int64_t runStart = 0;
    for (const FileRange& run : runs_) {
      const std::int64_t runEnd = runStart + run.length;
      if (runStart < begin) Keep(kept, {run.offset, std::min(runEnd, begin) - runStart});
      if (runEnd > end) {
        const std::int64_t from = std::max(runStart, end);
        Keep(kept, {run.offset + (from - runStart), runEnd - from});
      }
      runStart = runEnd;
    }
    runs_ = std::move(kept);
    size_ -= end - begin;
    cursor_ = {0, 0};
  }

  // The runs of the first `size` bytes.
  std::vector<FileRange> Prefix(std::int64_t size) const {
    std::vector<FileRange> prefix;
    for (const FileRange& run : runs_) {
      if (size <= 0) break;
      prefix.push_back({run.offset, std::min(run.length, size)});
      size -= prefix.back().length;
    }
    return prefix;
  }

 private:
  // Big enough for the headers of several segments at once, small enough to cost nothing.
  static constexpr std::int64_t kBlockSize = 8 * 1024;

  struct Block {
    std::int64_t start = 0;
    std::int64_t count = 0;
    platform::AlignedBuffer bytes;
  };

  static void Keep(std::vector<FileRange>& runs, const FileRange& run) {
    if (!runs.empty() && runs.back().offset + runs.back().length == run.offset) {
      runs.back().length += run.length;
    } else {
      runs.push_back(run);
    }
  }

  // The run holding the content offset and the content offset where that run begins. Offsets are
  // mostly asked for in rising order, so the search goes on from the last answer.
  std::pair<std::size_t, std::int64_t> Locate(std::int64_t offset) {
    if (offset < cursor_.second) cursor_ = {0, 0};
    while (cursor_.second + runs_[cursor_.first].length <= offset) {
      cursor_.second += runs_[cursor_.first].length;
      ++cursor_.first;
    }
    return cursor_;
  }

  std::int64_t OriginOf(std::int64_t offset) {
    const auto [index, start] = Locate(offset);
    return runs_[index].offset + (offset - start);
  }

  const platform::ReadFile& file_;
  std::vector<FileRange> runs_;
  std::int64_t size_;
  std::pair<std::size_t, std::int64_t> cursor_{0, 0};
  Block blocks_[2];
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

// An APP14 segment whose data begins with "Adobe" tells decoders how the colours were
// transformed (YCCK or CMYK, RGB or YCbCr): without it a picture decodes to other colours.
bool TellsHowToDecode(Content& content, const jpeg::ChainLink& link) {
  static constexpr char kAdobe[] = "Adobe";
  const std::int64_t data = link.marker + 4;
  const std::int64_t tagLength = sizeof kAdobe - 1;
  if (*link.code != jpeg::kApplication14 || link.length < 2 + tagLength ||
      data + tagLength > content.Size())
    return false;
  for (std::int64_t i = 0; i < tagLength; ++i) {
    if (content.At(data + i) != static_cast<std::uint8_t>(kAdobe[i])) return false;
  }
  return true;
}

// Walks the chain of segments from the start-of-image marker and cuts the first segment of a
// kind `isMarker` accepts whose marker lies in the front window, with the fill bytes before it;
// with `repeat`, again in the new window of the shorter content until none is left. A segment of
// that kind whose length is below 2 or runs past the end ends the operation with nothing more
// cut, as does a broken chain. Segments that decoding needs stay, whatever their kind.
void CutFrontSegments(Content& content, MarkerTest isMarker, bool repeat, Reduction& reduction) {
  if (content.Size() < 4 || content.At(0) != jpeg::kMarkerPrefix ||
      content.At(1) != jpeg::kStartOfImage)
    return;
  const auto byteAt = [&content](std::int64_t offset) { return content.At(offset); };
  std::int64_t next = 2;  // where the next marker, or its fill bytes, begin
  for (;;) {
    const std::int64_t size = content.Size();
    const jpeg::ChainLink link = jpeg::LinkAt(byteAt, next, size);
    if (link.marker >= FrontWindowPairs(size) || !link.code) return;
    const std::uint8_t code = *link.code;
    if (code == jpeg::kStartOfScan || code == jpeg::kStartOfImage || code == jpeg::kEndOfImage)
      return;
    if (!isMarker(code) || TellsHowToDecode(content, link)) {
      if (link.broken) return;
      next = link.end;
      continue;
    }
    reduction.matched = true;
    if (link.broken) {
      reduction.scratchSize = link.marker;
      return;
    }
    // Fill bytes left behind would stand before whatever followed the segment, and the next walk
    // would read them with it as a marker.
    content.Cut(next, link.end);
    reduction.saved += link.end - next;
    reduction.scratchSize = content.Size();
    if (!repeat) return;
    // The walk goes on with what followed the cut segment, now at `next`.
  }
}

// Whether the content's last two bytes are the end-of-image marker.
bool EndsWithEndOfImage(Content& content) {
  const std::int64_t size = content.Size();
  return content.At(size - 2) == jpeg::kMarkerPrefix && content.At(size - 1) == jpeg::kEndOfImage;
}

// The size the content keeps once its trailing data is gone. A content that ends with its marker
// keeps all it has, an appended picture included (the second image of a multi-picture file, a
// gain map). Otherwise the trailing data begins at the image's own end, so that a trailer holding
// the pair FF D9 (a video, another picture) goes whole; when the walk cannot find that end, at
// the last marker of the back window.
std::int64_t TrimmedSize(Content& content, Reduction& reduction) {
  const std::int64_t size = content.Size();
  if (size <= jpeg::kLargestUnexaminedSize) return size;
  std::optional<std::int64_t> kept;
  if (EndsWithEndOfImage(content)) {
    kept = size;
  } else if (!(kept = jpeg::ImageEnd(content))) {
    if (const auto marker = jpeg::LastEndOfImage(content, jpeg::LastQuarterBound(size)))
      kept = *marker + 2;
  }
  if (!kept) return size;
  reduction.matched = true;
  reduction.saved += size - *kept;
  return *kept;
}

// A found marker means the file is about to be opened for writing, which a read-only file
// refuses before anything at all is touched.
void ThrowIfReadOnly(const platform::ReadFile& file) {
  if (file.ReadOnly()) throw platform::FileError(platform::OpenErrorText(file.Path()));
}

// With a batch, the bytes wait in the old file, which stays readable after its replacement. A
// file that is not replaced must not stay locked, so that a later visit of it in the same batch
// can lock it; one that is gets staged, and the batch holds its lock until the commit anyway.
void KeepInScratch(const platform::ReadFile& file, std::vector<FileRange> runs, bool replaced,
                   ReductionContext& context) {
  if (!context.batch) {
    platform::InPlaceFile(context.scratchFilePath).Hold(file, runs);
    return;
  }
  if (!context.pendingScratch)
    context.pendingScratch = std::make_shared<PendingScratch>(context.scratchFilePath);
  PendingScratch& pending = *context.pendingScratch;
  pending.source = replaced ? file.Duplicate() : file.OpenAgain();
  pending.runs = std::move(runs);
  if (!pending.source) {
    pending.file.Hold(file, pending.runs);
    pending.runs.clear();
  }
}

// Puts the new content in place of the file and counts the bytes saved only once it is there.
void Commit(const platform::ReadFile& file, const std::vector<FileRange>& content,
            std::int64_t saved, ReductionContext& context) {
  if (saved > 0 && context.batch) {
    context.batch->Stage(file, content);
  } else if (saved > 0) {
    platform::ReplaceFileContent(file, content);
  }
  context.BytesSaved += saved;
}

// Works the ticked cuts out on the content; returns the size it keeps.
std::int64_t WorkOutCuts(Content& content, const ReductionOperations& operations,
                         Reduction& reduction) {
  if (operations.applicationSegments) {
    CutFrontSegments(content, IsApplicationMarker, true, reduction);
  }
  if (operations.comment) CutFrontSegments(content, IsCommentMarker, false, reduction);
  return operations.trailingData ? TrimmedSize(content, reduction) : content.Size();
}

PreparedReduction Prepare(const std::string& path, const std::string& copy,
                          const ReductionOperations& operations, ReductionContext& context) {
  if (context.batch) context.batch->TidyFolderOnce(platform::FolderOf(copy.empty() ? path : copy));
  PreparedReduction prepared;
  prepared.file = std::make_unique<platform::ReadFile>(path);
  prepared.copy = copy;
  // A copy's original is only read, so neither its lock nor its write bits matter.
  if (copy.empty()) prepared.file->LockExclusive();
  Content content(*prepared.file);
  Reduction reduction;
  const std::int64_t keptSize = WorkOutCuts(content, operations, reduction);
  prepared.kept = content.Prefix(keptSize);
  if (reduction.scratchSize) prepared.scratch = content.Prefix(*reduction.scratchSize);
  prepared.saved = reduction.saved;
  prepared.matched = reduction.matched;
  return prepared;
}

std::int64_t SavedBy(const PreparedReduction& prepared,
                     const std::vector<std::uint8_t>* replacement) {
  return replacement ? prepared.file->Size() - static_cast<std::int64_t>(replacement->size())
                     : prepared.saved;
}

void FinishInPlace(PreparedReduction& prepared, const std::vector<std::uint8_t>* replacement,
                   ReductionContext& context) {
  const platform::ReadFile& file = *prepared.file;
  if (!prepared.matched && !replacement) return;
  ThrowIfReadOnly(file);
  const std::int64_t saved = SavedBy(prepared, replacement);
  if (context.rehearsal) {
    context.BytesSaved += saved;
    return;
  }
  if (prepared.scratch) {
    KeepInScratch(file, std::move(*prepared.scratch), saved > 0, context);
  }
  if (!replacement) {
    Commit(file, prepared.kept, saved, context);
  } else if (context.batch) {
    context.batch->Stage(file, replacement->data(), replacement->size());
    context.BytesSaved += saved;
  } else {
    platform::ReplaceFileContent(file, replacement->data(), replacement->size());
    context.BytesSaved += saved;
  }
}

// The copy is one new file made from the runs of the original it keeps (or from its
// replacement), named only with its whole reduced content, so that no kill or full disk leaves
// an unreduced or partial copy. A copy of the whole original keeps its times, as any copy would.
bool MakeCopy(const PreparedReduction& prepared, const std::vector<std::uint8_t>* replacement,
              ReductionContext& context) {
  platform::ReplacementBatch ownBatch;
  platform::ReplacementBatch& batch = context.batch ? *context.batch : ownBatch;
  const bool staged = replacement ? batch.StageNewFile(*prepared.file, replacement->data(),
                                                       replacement->size(), prepared.copy)
                                  : batch.StageNewFile(*prepared.file, prepared.kept, prepared.copy,
                                                       prepared.saved == 0);
  if (!staged) return false;
  if (!context.batch) {
    ownBatch.Commit();
    if (ownBatch.TakeOutcomes().front().outcome != platform::CommitOutcome::Placed) return false;
  }
  return true;
}

bool FinishCopy(PreparedReduction& prepared, const std::vector<std::uint8_t>* replacement,
                ReductionContext& context) {
  if (!context.rehearsal && !MakeCopy(prepared, replacement, context)) return false;
  if (prepared.scratch && !context.rehearsal) {
    KeepInScratch(*prepared.file, std::move(*prepared.scratch), false, context);
  }
  context.BytesSaved += SavedBy(prepared, replacement);
  return true;
}

// A lack of memory is told as the file's error, as any other failure to reduce it.
template <class Work>
auto NamingTheFileOnLackOfMemory(const std::string& path, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw platform::FileError(platform::OutOfMemoryErrorText(path));
  }
}

}  // namespace

void RemoveApplicationSegments(const std::string& path, ReductionContext& context) {
  ReduceFile(path, {true, false, false}, context);
}

void RemoveCommentSegment(const std::string& path, ReductionContext& context) {
  ReduceFile(path, {false, true, false}, context);
}

void RemoveTrailingData(const std::string& path, ReductionContext& context) {
  ReduceFile(path, {false, false, true}, context);
}

void ReduceFile(const std::string& path, const ReductionOperations& operations,
                ReductionContext& context) {
  if (!operations.applicationSegments && !operations.comment && !operations.trailingData) return;
  PreparedReduction prepared = PrepareReduction(path, {}, operations, context);
  FinishReduction(prepared, nullptr, context);
}

bool ReduceIntoCopy(const std::string& original, const std::string& copy,
                    const ReductionOperations& operations, ReductionContext& context) {
  PreparedReduction prepared = PrepareReduction(original, copy, operations, context);
  return FinishReduction(prepared, nullptr, context);
}

PreparedReduction PrepareReduction(const std::string& path, const std::string& copy,
                                   const ReductionOperations& operations,
                                   ReductionContext& context) {
  return NamingTheFileOnLackOfMemory(path,
                                     [&] { return Prepare(path, copy, operations, context); });
}

std::vector<std::uint8_t> ReadKeptContent(const PreparedReduction& prepared) {
  return NamingTheFileOnLackOfMemory(prepared.file->Path(), [&] {
    std::vector<std::uint8_t> bytes;
    for (const platform::FileRange& run : prepared.kept) {
      const std::size_t at = bytes.size();
      bytes.resize(at + static_cast<std::size_t>(run.length));
      prepared.file->ReadExactlyAt(run.offset, bytes.data() + at,
                                   static_cast<std::size_t>(run.length));
    }
    return bytes;
  });
}

bool FinishReduction(PreparedReduction& prepared, const std::vector<std::uint8_t>* replacement,
                     ReductionContext& context) {
  return NamingTheFileOnLackOfMemory(prepared.file->Path(), [&] {
    if (!prepared.copy.empty()) return FinishCopy(prepared, replacement, context);
    FinishInPlace(prepared, replacement, context);
    return true;
  });
}

bool BatchIsFull(const platform::ReplacementBatch& batch) {
  return batch.Count() >= kFilesPerFlush || batch.StagedBytes() >= kBytesPerFlush;
}

void CommitBatch(ReductionContext& context, platform::RenameFlush renameFlush) {
  if (renameFlush != platform::RenameFlush::Now) {
    if (context.batch) context.batch->Commit(renameFlush);
    return;
  }
  // The scratch file is written while the batch's flush runs.
  if (context.batch && !context.batch->CommitsInBackground()) context.batch->CommitInBackground();
  if (const std::shared_ptr<PendingScratch> pending = std::move(context.pendingScratch);
      pending && pending->source)
    pending->file.Hold(*pending->source, pending->runs);
  if (context.batch) context.batch->Commit();
}

}  // namespace reduce
