// The end-of-image test side by side with the least that any such test has to do.
//
//   end_of_image_bench generate TREE       writes the picture tree (20 folders × 500 files)
//   end_of_image_bench measure TREE RUNS   times the floor and the test for each kind of file,
//                                          RUNS times after one warming pass, and prints the
//                                          medians
//   end_of_image_bench reads FOLDER        counts the reads that one test of a 4 MiB file
//                                          without a marker makes
//
// The floor opens a file, takes its size, reads its last two bytes with one pread and closes
// it: a sound file cannot be told from a defective one with less.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Summary.h"
#include "defects/EndOfImage.h"
#include "platform/FileSystem.h"

namespace {

using defectbench::Clock;
using defectbench::Ending;
using defectbench::kEndingCount;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 500;
constexpr std::int64_t kNoMarkerSize = 4 * 1024 * 1024;

class Descriptor {
 public:
  explicit Descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The number of files whose last two bytes are the marker.
int FloorLoop(const std::vector<std::string>& files) {
  int markers = 0;
  for (const std::string& path : files) {
    const Descriptor file(path);
    struct stat status;
    unsigned char last[2];
    if (::fstat(file.Get(), &status) != 0 ||
        ::pread(file.Get(), last, sizeof last, status.st_size - 2) != 2)
      throw std::runtime_error("cannot read " + path);
    if (last[0] == 0xFF && last[1] == 0xD9) ++markers;
  }
  return markers;
}

// The number of files the test found defective.
int TestLoop(const std::vector<std::string>& files) {
  int defective = 0;
  for (const std::string& path : files) defective += defects::TestEndOfImage(path) ? 1 : 0;
  return defective;
}

template <typename Loop>
double Time(Loop loop, const std::vector<std::string>& files) {
  const auto start = Clock::now();
  loop(files);
  return defectbench::SecondsSince(start);
}

// Files the test answers wrongly for, by the ending their names promise.
int WrongAnswers(const std::vector<std::string>& files) {
  int wrong = 0;
  for (const std::string& path : files) {
    const bool defective = defectbench::EndingOf(path) == Ending::Defective;
    if (defects::TestEndOfImage(path) != defective) {
      if (wrong == 0) std::fprintf(stderr, "wrong answer for %s\n", path.c_str());
      ++wrong;
    }
  }
  return wrong;
}

int Generate(const std::string& root) {
  const defectbench::TreeSummary summary =
      defectbench::GenerateTree(root, kFolders, kFilesPerFolder);
  std::printf("tree: %d files, %.0f MiB (", kFolders * kFilesPerFolder,
              static_cast<double>(summary.bytes) / (1024.0 * 1024.0));
  for (int i = 0; i < kEndingCount; ++i)
    std::printf("%s%lld %s", i == 0 ? "" : ", ", static_cast<long long>(summary.files[i]),
                defectbench::EndingName(static_cast<Ending>(i)));
  std::printf(")\n");
  return 0;
}

struct KindFigures {
  std::vector<double> floor;
  std::vector<double> test;
};

void PrintRow(const char* kind, std::size_t files, double floor, double test) {
  const double perFile = 1e6 / static_cast<double>(files);
  std::printf("%-15s %6zu %13.2f %13.2f %11.2f\n", kind, files, floor * perFile, test * perFile,
              test / floor);
}

int Measure(const std::string& root, int runs) {
  const std::vector<std::string> all = defectbench::TreeFiles(root);
  std::array<std::vector<std::string>, kEndingCount> kinds;
  for (const std::string& path : all)
    kinds[static_cast<int>(defectbench::EndingOf(path))].push_back(path);

  // The warming pass reads every file once each way and checks every answer.
  FloorLoop(all);
  if (WrongAnswers(all) != 0) return 1;

  std::array<KindFigures, kEndingCount> figures;
  KindFigures total;
  for (int run = 0; run < runs; ++run) {
    double floorSum = 0;
    double testSum = 0;
    for (int i = 0; i < kEndingCount; ++i) {
      figures[i].floor.push_back(Time(FloorLoop, kinds[i]));
      figures[i].test.push_back(Time(TestLoop, kinds[i]));
      floorSum += figures[i].floor.back();
      testSum += figures[i].test.back();
    }
    total.floor.push_back(floorSum);
    total.test.push_back(testSum);
  }

  std::printf(
      "end-of-image test, median of %d runs, page cache warm; "
      "floor: open, fstat, one 2-byte pread, close\n",
      runs);
  std::printf("%-15s %6s %13s %13s %11s\n", "kind", "files", "floor us/file", "test us/file",
              "test/floor");
  for (int i = 0; i < kEndingCount; ++i)
    PrintRow(defectbench::EndingName(static_cast<Ending>(i)), kinds[i].size(),
             defectbench::Median(figures[i].floor), defectbench::Median(figures[i].test));
  PrintRow("all", all.size(), defectbench::Median(total.floor), defectbench::Median(total.test));
  const int sound = static_cast<int>(Ending::Sound);
  const double soundTest = defectbench::Median(figures[sound].test);
  const double soundFloor = defectbench::Median(figures[sound].floor);
  std::printf("sound files: test / floor %.2f (target at most 1.3)\n", soundTest / soundFloor);
  benchsummary::PrintResult(
      "defects end-of-image", "test of " + std::to_string(kinds[sound].size()) + " sound files",
      benchsummary::Milliseconds(soundTest),
      "one pread each " + benchsummary::Milliseconds(soundFloor), soundTest / soundFloor, 1.3);
  return 0;
}

struct IoCounters {
  long long reads = 0;
  long long bytes = 0;
};

IoCounters ReadIoCounters() {
  std::ifstream io("/proc/self/io");
  IoCounters counters;
  std::string key;
  long long value;
  while (io >> key >> value) {
    if (key == "syscr:") counters.reads = value;
    if (key == "rchar:") counters.bytes = value;
  }
  return counters;
}

// The reads between two readings of the counters, less what reading them costs itself.
template <typename Action>
IoCounters CountReads(Action action) {
  const IoCounters idleBefore = ReadIoCounters();
  const IoCounters idleAfter = ReadIoCounters();
  const IoCounters before = ReadIoCounters();
  action();
  const IoCounters after = ReadIoCounters();
  return {(after.reads - before.reads) - (idleAfter.reads - idleBefore.reads),
          (after.bytes - before.bytes) - (idleAfter.bytes - idleBefore.bytes)};
}

int Reads(const std::string& folder) {
  const std::string path = folder + "no-marker.jpg";
  defectbench::WriteFileWithoutMarker(path, kNoMarkerSize);
  bool defective = false;
  const IoCounters counted = CountReads([&] { defective = defects::TestEndOfImage(path); });
  if (!defective) {
    std::fprintf(stderr, "a file without a marker was found sound\n");
    return 1;
  }
  const std::int64_t pairs = kNoMarkerSize - 2 - defects::LastQuarterBound(kNoMarkerSize);
  std::printf(
      "4 MiB file without a marker: %lld reads, %lld KiB read (one read per tested pair "
      "would be %lld)\n",
      counted.reads, counted.bytes / 1024, static_cast<long long>(pairs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "generate")
      return Generate(platform::WithSeparator(args[1]));
    if (args.size() == 3 && args[0] == "measure")
      return Measure(platform::WithSeparator(args[1]), std::stoi(args[2]));
    if (args.size() == 2 && args[0] == "reads") return Reads(platform::WithSeparator(args[1]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: end_of_image_bench generate TREE | measure TREE RUNS | reads FOLDER\n");
  return 2;
}
