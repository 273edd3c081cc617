/*
 * Builds the material both defect benchmarks run on and measures their figures. One seeded
 * generator draws size, ending and content of picture after picture, so each file depends on those
 * drawn before it. GenerateTree writes the result under a name whose first letter records the
 * ending, and EndingOf later reads the expected answer back from that letter alone, without
 * opening the file. The remaining functions list such a tree, hold a scratch folder for the life
 * of an object and reduce timings to a median.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "app/WorkList.h"
#include "platform/FileSystem.h"

namespace defectbench {
namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kSmallest = 20 * kKiB;
constexpr std::int64_t kLargest = 300 * kKiB;
constexpr int kDefectiveEvery = 100;
constexpr double kTrailingShare = 1.0 / 6;

// Start of image, a JFIF header and a quantisation table header: enough for the files to look
// like pictures to anyone who opens them. It ends with a byte that cannot start a marker.
const std::string kHeader = std::string(
                                "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x48\x00"
                                "\x48\x00\x00\xFF\xDB\x00\x43\x00",
                                25) +
                            std::string(64, '\x10');
const std::string kMarker = "\xFF\xD9";

// Entropy-coded bytes as a scan holds them: every FF is followed by a stuffed 00, so that no
// slice of them ever holds the end-of-image marker.
std::string ScanData(std::mt19937& random, std::int64_t size) {
  // A value of FF at the last place brings its 00 along and overshoots by one byte, hence the
  // spare byte reserved and the final cut. The data may therefore end with a bare FF.
  std::uniform_int_distribution<int> byte(0, 0xFF);
  std::string data;
  data.reserve(static_cast<std::size_t>(size + 1));
  while (static_cast<std::int64_t>(data.size()) < size) {
    const int value = byte(random);
    data += static_cast<char>(value);
    if (value == 0xFF) data += '\0';
  }
  data.resize(static_cast<std::size_t>(size));
  return data;
}

// Sizes spread evenly on a logarithmic scale, as a folder of pictures of all kinds has them.
std::int64_t PictureSize(std::mt19937& random) {
  // Half the files fall below the geometric mean of the bounds, about 77 KiB, where an even spread
  // of sizes would put that middle at 160 KiB.
  std::uniform_real_distribution<double> exponent(std::log(double(kSmallest)),
                                                  std::log(double(kLargest)));
  return static_cast<std::int64_t>(std::exp(exponent(random)));
}

// Cuts all pictures from one pool of scan data instead of drawing every byte anew. The order of
// draws is part of the result: one draw more or less changes all later pictures.
class Generator {
 public:
  Generator() : random_(20020331), pool_(ScanData(random_, 2 * kLargest)) {}

  // The content and ending of picture number `index`.
  std::string Picture(int index, Ending& ending) {
    const std::int64_t size = PictureSize(random_);
    std::int64_t trailing = 0;
    ending = Ending::Sound;
    // Pictures 50, 150, 250 and so on are defective, so a tree of 50 files or fewer has none.
    if (index % kDefectiveEvery == kDefectiveEvery / 2) {
      ending = Ending::Defective;
    } else if (std::uniform_real_distribution<double>(0, 1)(random_) < kTrailingShare) {
      ending = Ending::Trailing;
      // Well inside the last quarter, whatever the rounding of its bound.
      trailing = std::uniform_int_distribution<std::int64_t>(1, size / 4 - 4)(random_);
    }
    const std::int64_t marker = ending == Ending::Defective ? 0 : 2;
    // The parts add up to exactly `size`: 20480 bytes with 1000 trailing leave 20480 - 89 - 2 -
    // 1000 = 19389 for the scan.
    const std::int64_t scan = size - static_cast<std::int64_t>(kHeader.size()) - marker - trailing;
    std::string picture = kHeader + Slice(scan);
    if (ending != Ending::Defective) picture += kMarker;
    picture += Slice(trailing);
    return picture;
  }

 private:
  // `size` must not exceed the pool, or the range of starts turns negative. A size of 0 gives an
  // empty string but still draws a number.
  std::string Slice(std::int64_t size) {
    const std::int64_t start = std::uniform_int_distribution<std::int64_t>(
        0, static_cast<std::int64_t>(pool_.size()) - size)(random_);
    return pool_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(size));
  }

  // Declared before the pool, because members are initialised in this order and the pool is filled
  // from it.
  std::mt19937 random_;
  std::string pool_;
};

char EndingLetter(Ending ending) {
  switch (ending) {
    case Ending::Sound:
      return 's';
    case Ending::Trailing:
      return 't';
    case Ending::Defective:
      return 'd';
  }
  return '?';
}

void WriteWhole(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::Sound:
      return "sound";
    case Ending::Trailing:
      return "trailing data";
    case Ending::Defective:
      return "defective";
  }
  return "?";
}

// Throws for a name starting with none of the letters, so a foreign file in the tree stops a
// benchmark instead of being counted.
Ending EndingOf(const std::string& path) {
  const std::string name = platform::FileNameOf(path);
  for (int i = 0; i < kEndingCount; ++i) {
    const auto ending = static_cast<Ending>(i);
    if (!name.empty() && name[0] == EndingLetter(ending)) return ending;
  }
  throw std::runtime_error("not a generated picture: " + path);
}

TreeSummary GenerateTree(const std::string& root, int folders, int filesPerFolder) {
  Generator generator;
  TreeSummary summary;
  int index = 0;
  for (int folder = 0; folder < folders; ++folder) {
    char folderName[32];
    std::snprintf(folderName, sizeof folderName, "Ordner%02d/", folder);
    const std::string path = root + folderName;
    if (!platform::CreateFolders(path)) throw std::runtime_error("cannot create " + path);
    // The index runs on across folders: with 30 files in each, picture 50 is file 20 of folder 1.
    for (int file = 0; file < filesPerFolder; ++file, ++index) {
      Ending ending;
      const std::string picture = generator.Picture(index, ending);
      char name[32];
      std::snprintf(name, sizeof name, "%cimg_%05d.jpg", EndingLetter(ending), index);
      WriteWhole(path + name, picture);
      ++summary.files[static_cast<int>(ending)];
      summary.bytes += static_cast<std::int64_t>(picture.size());
    }
  }
  return summary;
}

void WriteFileWithoutMarker(const std::string& path, std::int64_t size) {
  // A seed of its own keeps this content independent of any tree generated before.
  std::mt19937 random(4);
  WriteWhole(path, ScanData(random, size));
}

std::vector<std::string> TreeFiles(const std::string& root) {
  std::vector<std::string> files;
  app::CollectJpegTree(root, files);
  return files;
}

ScratchFolder::ScratchFolder(const char* purpose) {
  std::string pattern = std::string("/tmp/morvalen-") + purpose + "-XXXXXX";
  // mkdtemp replaces the X's in place, so the string then holds the real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  // Taking the error code keeps a failed removal from throwing out of the destructor, which would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy. For 4, 1, 3, 2 the middle is index 2, giving (2 + 3) / 2 = 2.5; no figures
// give 0.
double Median(std::vector<double> figures) {
  if (figures.empty()) return 0;
  std::sort(figures.begin(), figures.end());
  const std::size_t middle = figures.size() / 2;
  if (figures.size() % 2 == 1) return figures[middle];
  return (figures[middle - 1] + figures[middle]) / 2;
}

}  // namespace defectbench
