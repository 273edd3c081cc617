/*
 * Replaces whole files by path, makes and recognises the names of temporaries, and keeps a byte
 * budget with which tests cut writes short. A write asks FaultAllows how much it may write and
 * reports the amount to CountWritten, which alone uses the budget up.
 */
#include "platform/SharedWrites.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <string_view>

namespace platform {
namespace {

// Negative means no limit; 0 means that nothing more may be written.
std::atomic<std::int64_t> g_writeFaultBudget{-1};

constexpr char kTemporaryPrefix[] = ".~mrv";
constexpr std::size_t kTemporaryLetters = 6;

}  // namespace

std::size_t FaultAllows(std::size_t count) {
  const std::int64_t budget = g_writeFaultBudget.load();
  if (budget < 0) return count;
  // With a budget of 10 a write of 25 bytes may write 10; once those are counted, the next may
  // write 0.
  return static_cast<std::size_t>(std::min<std::int64_t>(budget, static_cast<std::int64_t>(count)));
}

void CountWritten(std::size_t count) {
  const std::int64_t budget = g_writeFaultBudget.load();
  // The count must not exceed what FaultAllows gave: a budget pushed below 0 would lift the limit.
  if (budget >= 0) g_writeFaultBudget.store(budget - static_cast<std::int64_t>(count));
}

void ReplaceFileContent(const std::string& path, const void* data, std::size_t size) {
  ReadFile original(path);
  // The lock comes before the replacement, so a file locked elsewhere throws with its content
  // untouched.
  original.LockExclusive();
  ReplaceFileContent(original, data, size);
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  EnsureFileExists(path);
  ReplaceFileContent(path, data, size);
}

std::string TemporaryName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  // sizeof counts the terminating null: 62 letters make 63, so the last index picked is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string name = kTemporaryPrefix;
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[pick(random)];
  return name;
}

std::int64_t TotalLength(const std::vector<FileRange>& runs) {
  std::int64_t length = 0;
  for (const FileRange& run : runs) length += run.length;
  return length;
}

bool IsTemporaryName(std::string_view name) {
  const std::string_view prefix(kTemporaryPrefix);
  // Must agree with TemporaryName, since the tidying of a folder removes files by this test: the
  // prefix and exactly six letters or digits, 11 characters in all.
  if (name.size() != prefix.size() + kTemporaryLetters || name.substr(0, prefix.size()) != prefix)
    return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

void SetWriteFaultAfterForTests(std::int64_t bytes) { g_writeFaultBudget.store(bytes); }

}  // namespace platform
