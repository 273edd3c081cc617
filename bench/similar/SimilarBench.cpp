// The similarity search measured: the quality of its levels on a labelled set, the time of a
// search and of a rescan of a tree, the grouping of many hashes, and the memory per picture.
//
//   similar_bench quality LABELS [DISTANCE RESEMBLANCE SHAPE]
//   similar_bench scan CACHE FOLDER   (one line: seconds, hashed, cached, groups, and the bytes
//                                      of memory the search took per picture beyond its path)
//   similar_bench group COUNT ROUNDS
//   similar_bench make-small FOLDER COUNT   (small pictures of made-up scenes, for the memory)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Summary.h"
#include "jpeg/LibJpeg.h"
#include "similar/Grouping.h"
#include "similar/HashCache.h"
#include "similar/PairCheck.h"
#include "similar/PictureHash.h"
#include "similar/SimilarSearch.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// One labelled picture: its file, the scene it shows, and the change that made it from that
// scene's "original" row. Rows with the same scene count as true pairs.
struct Labelled {
  std::string path;
  std::string scene;
  std::string transform;
};

std::vector<Labelled> ReadLabels(const std::string& file) {
  std::vector<Labelled> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Labelled row;
    std::getline(fields, row.path, '\t');
    std::getline(fields, row.scene, '\t');
    std::getline(fields, row.transform, '\t');
    // The transform is the last of the three fields, so testing it alone drops blank and short
    // lines. Fields after the third are ignored.
    if (!row.transform.empty()) rows.push_back(row);
  }
  return rows;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies that have an original to be compared with, and how many of them landed in that original's
// group.
struct Counts {
  long truePairs = 0;
  long found = 0;
};

// Pair counts of one level: over all pairs, per transform (each copy with its original), over
// the whole-picture copies, and the false pairs with a hard negative.
struct Quality {
  // Pairs that share a group, and those of them that also share a scene. The false pairs are the
  // difference between the two.
  long predicted = 0;
  long correct = 0;
  // Pairs that share a scene, counted over all labelled rows, so a picture that does not decode
  // lowers the recall.
  long truePairs = 0;
  std::map<std::string, Counts> byTransform;
  Counts whole;
  long falseWithNegative = 0;

  // With nothing predicted there is no false pair, so the precision is 1 and a division by zero is
  // avoided.
  double Precision() const { return predicted == 0 ? 1.0 : double(correct) / predicted; }
  double Recall() const { return truePairs == 0 ? 1.0 : double(correct) / truePairs; }
};

bool IsNegative(const std::string& transform) {
  return transform == "left45" || transform == "right45";
}
// This is a list of exceptions: a transform not named here counts as keeping the whole picture, so
// a new cropping or covering transform has to be added.
bool KeepsWholePicture(const std::string& transform) {
  return transform != "crop94" && transform != "crop85" && transform != "caption" &&
         !IsNegative(transform) && transform != "original";
}

// Scores one grouping against the labels. Group members hold positions in the entry list, and
// index turns these into rows, since the two differ once a picture has failed to decode. The first
// pass over the scenes counts what should be found, the second over the groups counts what was
// predicted.
Quality Measure(const std::vector<Labelled>& rows, const std::vector<std::size_t>& index,
                const std::vector<similar::Group>& groups) {
  // -1 marks a row that is in no group.
  std::vector<int> groupOf(rows.size(), -1);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const auto& member : groups[g]) groupOf[index[member.picture]] = static_cast<int>(g);
  Quality q;
  std::map<std::string, std::vector<std::size_t>> scenes;
  for (std::size_t i = 0; i < rows.size(); ++i) scenes[rows[i].scene].push_back(i);
  for (const auto& [scene, members] : scenes) {
    const long n = static_cast<long>(members.size());
    // A scene of 4 pictures has 4 * 3 / 2 = 6 true pairs.
    q.truePairs += n * (n - 1) / 2;
    std::size_t original = SIZE_MAX;
    for (std::size_t m : members)
      if (rows[m].transform == "original") original = m;
    // Without an original the scene still counts in the overall recall, but there is nothing to
    // measure its transforms against.
    if (original == SIZE_MAX) continue;
    for (std::size_t m : members) {
      if (m == original) continue;
      // The test for >= 0 is needed because two ungrouped rows both hold -1 and would otherwise
      // pass as being together.
      const bool together = groupOf[m] >= 0 && groupOf[m] == groupOf[original];
      Counts& counts = q.byTransform[rows[m].transform];
      ++counts.truePairs;
      counts.found += together;
      if (KeepsWholePicture(rows[m].transform)) {
        ++q.whole.truePairs;
        q.whole.found += together;
      }
    }
  }
  for (const auto& group : groups) {
    // Each unordered pair of a group counts once, so a group of 5 adds 10 predicted pairs. One
    // wrong member in a large group therefore costs many false pairs.
    for (std::size_t a = 0; a < group.size(); ++a)
      for (std::size_t b = a + 1; b < group.size(); ++b) {
        const Labelled& x = rows[index[group[a].picture]];
        const Labelled& y = rows[index[group[b].picture]];
        ++q.predicted;
        if (x.scene == y.scene) {
          ++q.correct;
        } else if (IsNegative(x.transform) || IsNegative(y.transform)) {
          // Only pairs across scenes get here, so a negative counts as a false match only when its
          // row has a scene label different from its partner's.
          ++q.falseWithNegative;
        }
      }
  }
  return q;
}

// Hashes the labelled pictures once, then groups and scores them at each level, prints the table
// and finally the goals. argc and argv are what follows the labels file on the command line, so
// argv[0] is the distance.
int MeasureQuality(const std::string& labels, int argc, char** argv) {
  const std::vector<Labelled> rows = ReadLabels(labels);
  // One slot per row, so that the threads write to separate elements without a lock and the
  // results keep the order of the rows.
  std::vector<std::optional<similar::PictureSignature>> signatures(rows.size());
  std::atomic<std::size_t> next = 0;
  {
    // The jthreads join when the pool is destroyed at the end of this block, so all signatures are
    // complete before the code below reads them.
    std::vector<std::jthread> pool;
    // hardware_concurrency may return 0, and then one thread still has to do the work.
    for (unsigned t = 0; t < std::max(1U, std::thread::hardware_concurrency()); ++t)
      pool.emplace_back([&] {
        // The atomic increment hands each row to exactly one thread. A thread ends when the number
        // it draws is past the last row.
        for (std::size_t i; (i = next++) < rows.size();)
          signatures[i] = similar::SignatureOf(ReadBytes(rows[i].path));
      });
  }
  std::vector<similar::PictureEntry> entries;
  std::vector<similar::Thumb> thumbs;
  // The three lists grow together, so one position means the same picture in each. If row 2 does
  // not decode, row 3 becomes entry 2 and index[2] is 3.
  std::vector<std::size_t> index;  // entry -> row
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!signatures[i]) {
      std::fprintf(stderr, "does not decode: %s\n", rows[i].path.c_str());
      continue;
    }
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(rows[i].path));
    entries.push_back({signatures[i]->hashes, signatures[i]->width, signatures[i]->height, size,
                       static_cast<std::int64_t>(i)});
    thumbs.push_back(signatures[i]->thumb);
    index.push_back(i);
  }
  // The set is ordered, which gives the header and the rows below it the same column order.
  std::set<std::string> transforms;
  for (const Labelled& row : rows)
    if (row.transform != "original" && !IsNegative(row.transform)) transforms.insert(row.transform);
  const std::atomic<bool> stop = false;
  auto resemblance = [&thumbs](std::size_t a, std::size_t b) {
    return similar::Resemblance(thumbs[a], thumbs[b]);
  };
  std::vector<std::pair<std::string, similar::Level>> levels{
      {"nearly", similar::LevelOf(similar::LevelName::NearlyIdentical)},
      {"similar", similar::LevelOf(similar::LevelName::Similar)},
      {"loose", similar::LevelOf(similar::LevelName::LooselySimilar)}};
  // Three numbers replace the built-in levels by a single one; with fewer they are ignored.
  if (argc >= 3) levels = {{"given", {std::atoi(argv[0]), std::atof(argv[1]), std::atof(argv[2])}}};
  std::printf("%zu pictures hashed of %zu\n\n%-8s %5s %5s %5s %5s", entries.size(), rows.size(),
              "level", "dist", "prec", "rec", "whole");
  for (const std::string& t : transforms) std::printf(" %13s", t.c_str());
  std::printf(" %6s\n", "hardneg");
  std::map<std::string, Quality> measured;
  for (const auto& [name, level] : levels) {
    const auto groups = similar::GroupPictures(entries, level, resemblance, 0, stop);
    const Quality q = Measure(rows, index, groups);
    measured[name] = q;
    std::printf("%-8s %5d %5.3f %5.3f %5.3f", name.c_str(), level.distance, q.Precision(),
                q.Recall(), q.whole.truePairs ? double(q.whole.found) / q.whole.truePairs : 1.0);
    for (const std::string& t : transforms) {
      // A transform whose scenes have no original is missing from the map. It then has no pairs
      // and prints as 1.000.
      const Counts c = q.byTransform.contains(t) ? q.byTransform.at(t) : Counts{};
      std::printf(" %13.3f", c.truePairs ? double(c.found) / c.truePairs : 1.0);
    }
    std::printf(" %6ld\n", q.falseWithNegative);
  }
  // The goals belong to the built-in levels, so a run with a given level ends after the table.
  if (!measured.contains("similar")) return 0;
  // The goals as ratios of the shortfall to what the goal allows.
  const Quality& normal = measured["similar"];
  const Quality& nearly = measured["nearly"];
  double worst = 1.0;
  std::string worstName;
  for (const auto& [t, c] : normal.byTransform) {
    if (IsNegative(t) || c.truePairs == 0) continue;
    const double recall = double(c.found) / c.truePairs;
    // The strict comparison keeps the first name on a tie, and the name stays empty when every
    // transform is found completely.
    if (recall < worst) {
      worst = recall;
      worstName = t;
    }
  }
  // Scaled to a set of 2,000 pictures, so that sets of other sizes compare with the same goal: 3
  // false pairs among 1,500 pictures give 4.0.
  const double per2000 = normal.falseWithNegative * 2000.0 / entries.size();
  char figure[64];
  // Formats the value into the shared buffer and prints one line. The argument called allowed is
  // the ratio already worked out, which is set against ratioTarget.
  auto result = [&](const std::string& measure, double value, const std::string& goal,
                    double allowed, double ratioTarget = 1.0) {
    std::snprintf(figure, sizeof figure, "%.3f", value);
    benchsummary::PrintResult("similar quality", measure, figure, goal, allowed, ratioTarget);
  };
  // 1 means the goal is just met and less is better: a recall of 0.97 against 0.95 gives 0.03 /
  // 0.05 = 0.6, one of 0.93 gives 1.4.
  auto shortfall = [](double value, double goal) { return (1 - value) / (1 - goal); };
  result("precision, default level", normal.Precision(), "goal >= 0.99",
         shortfall(normal.Precision(), 0.99));
  result("recall, default level", normal.Recall(), "goal >= 0.95",
         shortfall(normal.Recall(), 0.95));
  result("worst transform recall (" + worstName + ")", worst, "goal >= 0.90",
         shortfall(worst, 0.90));
  result("hard-negative false pairs per 2,000", per2000, "goal <= 5", per2000 / 5);
  // A goal of zero leaves nothing to divide by, so the count itself serves as the ratio, with 0 as
  // its target.
  result("false pairs, nearly identical", double(nearly.predicted - nearly.correct), "goal 0",
         double(nearly.predicted - nearly.correct), 0.0);
  result("recall, nearly identical", nearly.Recall(), "goal >= 0.90",
         shortfall(nearly.Recall(), 0.90));
  const double wholeRecall =
      nearly.whole.truePairs ? double(nearly.whole.found) / nearly.whole.truePairs : 1.0;
  result("whole-picture recall, nearly identical", wholeRecall, "goal >= 0.99",
         shortfall(wholeRecall, 0.99));
  return 0;
}

// Takes only files directly in the folder whose extension is exactly ".jpg". The sorting is needed
// because a directory iterator promises no order.
std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".jpg")
      paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The second field of statm is the resident size in pages.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed.
long PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

int Scan(const std::string& cacheFile, const std::string& folder) {
  std::vector<std::string> paths = PicturesIn(folder);
  // Taken now because the paths are moved into the search below.
  const std::size_t count = paths.size();
  similar::HashCache cache(cacheFile);
  // The paths move into the result: what grows beyond this is the search's own.
  const long before = ResidentBytes();
  const auto start = Clock::now();
  const similar::SimilarResult result = similar::SearchSimilar(
      std::move(paths), similar::LevelOf(similar::LevelName::Similar), cache, {});
  const double seconds = Seconds(start);
  // The memory figure is the peak after the search less the resident size before it, divided by
  // the number of pictures.
  std::printf("%.3f\t%d\t%d\t%zu\t%.0f\n", seconds, result.hashed, result.fromCache,
              result.groups.size(), double(PeakBytes() - before) / count);
  return 0;
}

// Grey pictures of 64 x 48 with a few bright spots each, every one different.
int MakeSmall(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  // The fixed seed repeats the same samples on each run.
  std::mt19937 random(1);
  std::vector<std::uint8_t> samples(64 * 48);
  for (int n = 0; n < count; ++n) {
    // The background stays within 0 to 39 and the spots within 80 to 249, so a spot always stands
    // out.
    for (std::uint8_t& sample : samples) sample = static_cast<std::uint8_t>(random() % 40);
    for (int spot = 0; spot < 6; ++spot) {
      const int cx = random() % 64, cy = random() % 48;
      const auto value = static_cast<std::uint8_t>(80 + random() % 170);
      // A spot is 12 x 12 samples, clipped at the edges: cx = 3 covers x from 0 to 8.
      for (int y = std::max(0, cy - 6); y < std::min(48, cy + 6); ++y)
        for (int x = std::max(0, cx - 6); x < std::min(64, cx + 6); ++x)
          samples[y * 64 + x] = value;
    }
    jpeg::Compressor compressor;
    compressor.WriteToMemory();
    const bool written = compressor.Run([&samples](jpeg_compress_struct& info) {
      // jpeg_set_defaults chooses its settings by the input colour space, so these fields have to
      // be set before it.
      info.image_width = 64;
      info.image_height = 48;
      info.input_components = 1;
      info.in_color_space = JCS_GRAYSCALE;
      jpeg_set_defaults(&info);
      jpeg_start_compress(&info, TRUE);
      // jpeg_write_scanlines advances next_scanline itself, which moves the row pointer and ends
      // the loop.
      while (info.next_scanline < info.image_height) {
        JSAMPROW row = samples.data() + info.next_scanline * 64;
        jpeg_write_scanlines(&info, &row, 1);
      }
      jpeg_finish_compress(&info);
    });
    if (!written) return 1;
    char name[32];
    // The name brings its own slash, and the leading zeros make the order of names that of the
    // numbers.
    std::snprintf(name, sizeof name, "/%07d.jpg", n);
    std::ofstream(folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(compressor.output().data()),
               static_cast<std::streamsize>(compressor.output().size()));
  }
  return 0;
}

// Random hashes with a near copy planted beside every hundredth, grouped at the default level;
// the small copies of a candidate pair are compared for real.
int Group(std::size_t count, int rounds) {
  std::mt19937_64 random(42);
  std::vector<similar::PictureEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& e = entries[i];
    // Entry 0 is never a copy, and the entry before a copy is always a fresh one. 1,000 entries
    // hold 10 planted pairs.
    if (i % 100 == 1) {
      e = entries[i - 1];
      // Flips exactly one of the 64 bits, so the whole-picture hashes of the pair differ by a
      // distance of 1.
      e.hashes[similar::kWhole] ^= std::uint64_t{1} << (random() % 64);
      e.width -= 10;
    } else {
      for (auto& h : e.hashes) h = random();
      e.width = 4000;
      e.height = 3000;
    }
    e.bytes = static_cast<std::int64_t>(random() % 5000000);
  }
  similar::Thumb a{}, b{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The values wrap at 256: at i = 37 they are 3 and 6. All candidate pairs compare these same
    // two thumbs, so they get the same answer at the real cost of a comparison.
    a[i] = static_cast<std::uint8_t>(i * 7);
    b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  const std::atomic<bool> stop = false;
  std::vector<double> times;
  std::size_t groups = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    groups = similar::GroupPictures(
                 entries, similar::LevelOf(similar::LevelName::Similar),
                 [&](std::size_t, std::size_t) { return similar::Resemblance(a, b); }, 0, stop)
                 .size();
    times.push_back(Seconds(start));
  }
  std::sort(times.begin(), times.end());
  // With an even number of rounds this is the upper of the two middle times: of 4, the third.
  const double median = times[times.size() / 2];
  std::printf("grouping %zu hashes: median of %d %.3f s, %zu groups\n", count, rounds, median,
              groups);
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3f s", median);
  benchsummary::PrintResult("similar grouping",
                            "1,000,000 hashes, median of " + std::to_string(rounds), figure,
                            "goal 2 s", median / 2.0, 1.0);
  return 0;
}

}  // namespace

// Picks the mode by its name and the number of arguments; whatever does not fit prints the usage
// and returns 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "quality" && argc >= 3) return MeasureQuality(argv[2], argc - 3, argv + 3);
  if (mode == "scan" && argc == 4) return Scan(argv[2], argv[3]);
  if (mode == "group" && argc == 4) return Group(std::stoul(argv[2]), std::atoi(argv[3]));
  if (mode == "make-small" && argc == 4) return MakeSmall(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: similar_bench quality LABELS [DISTANCE RESEMBLANCE SHAPE]\n"
               "       similar_bench scan CACHE FOLDER\n       similar_bench group COUNT ROUNDS\n"
               "       similar_bench make-small FOLDER COUNT\n");
  return 2;
}
