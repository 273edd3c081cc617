// The reduction of one file, on any bytes. The first byte chooses the operations (bit 0
// application segments, bit 1 comment, bit 2 trailing data), the rest is the file. What must
// hold: the result is the file with whole segments of its chain (each with the fill bytes before
// it) cut out and maybe its end cut off; the bytes saved are the bytes removed; a second run
// without the comment cut cuts nothing, and the comment cut alone takes at most one further
// comment.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "reduce/SegmentRemoval.h"

namespace {

// One segment of the chain, as a reader independent of the program's walk sees it.
struct Link {
  std::size_t begin;  // its first fill byte, or its marker
  std::size_t end;
  bool removable;  // a kind the operations may cut
  bool comment;
};

bool IsCutKind(unsigned char code) {
  return code == 0xE1 || code == 0xE2 || code == 0xEC || code == 0xED || code == 0xEE ||
         code == 0xFE;
}

// The chain from the start-of-image marker up to the start of scan or whatever ends it.
std::vector<Link> ChainOf(const std::string& bytes) {
  std::vector<Link> chain;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return chain;
  std::size_t next = 2;
  for (;;) {
    std::size_t marker = next;
    while (marker + 1 < bytes.size() && at(marker) == 0xFF && at(marker + 1) == 0xFF) ++marker;
    if (marker + 1 >= bytes.size() || at(marker) != 0xFF) return chain;
    const unsigned char code = at(marker + 1);
    if (code == 0x00 || code == 0xD8 || code == 0xD9 || code == 0xDA) return chain;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      chain.push_back({next, marker + 2, false, false});
      next = marker + 2;
      continue;
    }
    if (marker + 3 >= bytes.size()) return chain;
    const std::size_t length = at(marker + 2) * 256u + at(marker + 3);
    const std::size_t end = marker + 2 + length;
    if (length < 2 || end > bytes.size()) return chain;
    const bool adobe = code == 0xEE && length >= 7 && bytes.compare(marker + 4, 5, "Adobe") == 0;
    chain.push_back({next, end, IsCutKind(code) && !adobe, code == 0xFE});
    next = end;
  }
}

bool IsPrefixOf(const std::string& bytes, std::size_t from, const std::string& whole,
                std::size_t wholeFrom) {
  const std::size_t count = bytes.size() - from;
  return wholeFrom + count <= whole.size() &&
         bytes.compare(from, count, whole, wholeFrom, count) == 0;
}

// Whether `after` is `before` with some removable links cut out, then perhaps cut short.
bool IsCutFrom(const std::string& before, const std::string& after) {
  const std::vector<Link> chain = ChainOf(before);
  if (chain.empty()) return IsPrefixOf(after, 0, before, 0);
  if (after.size() < 2) return IsPrefixOf(after, 0, before, 0);
  if (after.compare(0, 2, before, 0, 2) != 0) return false;
  std::set<std::size_t> positions{2};  // where `after` may stand at the next link
  for (const Link& link : chain) {
    std::set<std::size_t> next;
    for (const std::size_t position : positions) {
      const std::size_t length = link.end - link.begin;
      if (position + length <= after.size()) {
        if (after.compare(position, length, before, link.begin, length) == 0)
          next.insert(position + length);
      } else if (IsPrefixOf(after, position, before, link.begin)) {
        return true;
      }
      if (link.removable) next.insert(position);
    }
    positions = std::move(next);
  }
  for (const std::size_t position : positions) {
    if (IsPrefixOf(after, position, before, chain.back().end)) return true;
  }
  return false;
}

// Whether `after` is `before` without one of its comments.
bool IsOneCommentLess(const std::string& before, const std::string& after) {
  for (const Link& link : ChainOf(before)) {
    if (link.comment && before.substr(0, link.begin) + before.substr(link.end) == after)
      return true;
  }
  return false;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's content after the operations, and the bytes they count as saved.
std::pair<std::string, std::int64_t> Reduced(const std::string& path,
                                             const reduce::ReductionOperations& operations) {
  reduce::ReductionContext context;
  context.scratchFilePath = FuzzFolder() + "ZSpeicher.mrv";
  reduce::ReduceFile(path, operations, context);
  return {Read(path), context.BytesSaved};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const reduce::ReductionOperations operations{(data[0] & 1) != 0, (data[0] & 2) != 0,
                                               (data[0] & 4) != 0};
  const std::string original(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = FuzzFolder() + "a.jpg";
  Write(path, original);

  const auto [once, saved] = Reduced(path, operations);
  FUZZ_CHECK(saved == static_cast<std::int64_t>(original.size() - once.size()));
  FUZZ_CHECK(IsCutFrom(original, once));

  const auto [twice, savedAgain] = Reduced(path, operations);
  FUZZ_CHECK(savedAgain == static_cast<std::int64_t>(once.size() - twice.size()));
  if (!operations.comment) FUZZ_CHECK(twice == once);
  if (operations.comment && !operations.applicationSegments && !operations.trailingData)
    FUZZ_CHECK(twice == once || IsOneCommentLess(once, twice));
  FUZZ_CHECK(IsCutFrom(once, twice));
  return 0;
}
