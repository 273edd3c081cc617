// What both defect benchmarks share: the generated picture tree, scratch folders and the median.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace defectbench {

// How a generated file ends; the first letter of its name tells it, so that a benchmark can
// check every answer of the test it times.
enum class Ending {
  Sound,      // "s…": the marker is the last two bytes
  Trailing,   // "t…": the marker lies in the last quarter, followed by other data
  Defective,  // "d…": no marker in the last quarter (a file cut short)
};
inline constexpr int kEndingCount = 3;
const char* EndingName(Ending ending);
Ending EndingOf(const std::string& path);

struct TreeSummary {
  std::int64_t files[kEndingCount] = {};
  std::int64_t bytes = 0;
};

// Writes folders × filesPerFolder JPEG-like files of 20 KiB to 300 KiB below root (ending with
// '/'): one in a hundred defective, about one in six with data after the marker. The same
// arguments always give the same tree.
TreeSummary GenerateTree(const std::string& root, int folders, int filesPerFolder);

// Writes a file of `size` bytes of scan data without any end-of-image marker.
void WriteFileWithoutMarker(const std::string& path, std::int64_t size);

// The tree's pictures in the order a recursive run takes them.
std::vector<std::string> TreeFiles(const std::string& root);

// A fresh folder below /tmp (ending with '/'), removed with its content when the object ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* purpose);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// The median of the figures; the mean of the middle two for an even count.
double Median(std::vector<double> figures);

}  // namespace defectbench
