// Size reduction over a folder of JPEG files, as the run does it: every operation ticked.
//
//   reduce_bench generate FOLDER COUNT   writes COUNT small JPEG files, each with a 20 KiB APP1
//                                        segment and 1 KiB of data after its end-of-image marker
//   reduce_bench generate-large FOLDER   writes six such files of 50 to 200 MB
//   reduce_bench reduce FOLDER SCRATCH   reduces every *.jpg of FOLDER, printing
//                                        "files N seconds S saved B"
//   reduce_bench reduce-copies FOLDER TARGET SCRATCH
//                                        the same into reduced copies in TARGET
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "reduce/ReductionRun.h"

namespace {

std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

std::string Word(int value) { return Byte(value >> 8) + Byte(value & 0xFF); }

std::string Segment(int code, const std::string& data) {
  return Byte(0xFF) + Byte(code) + Word(static_cast<int>(data.size()) + 2) + data;
}

std::string JfifSegment() {
  return Segment(0xE0, std::string("JFIF\0\x01\x01\x01\x00\x48\x00\x48\x00\x00", 14));
}

// Exif data as a camera writes it: a TIFF header, one IFD naming the camera, and a maker note
// blob filling the segment to 20 KiB.
std::string ExifSegment(std::mt19937& random) {
  std::string data("Exif\0\0", 6);
  data += std::string("II*\0\x08\0\0\0", 8);
  data += std::string("\x01\0", 2);                               // one entry
  data += std::string("\x0F\x01\x02\0\x0C\0\0\0\x1A\0\0\0", 12);  // Make, ASCII, 12 bytes at 26
  data += std::string("\0\0\0\0", 4);                             // no next IFD
  data += std::string("Morvalen Co\0", 12);
  std::uniform_int_distribution<int> byte(0, 0xFE);
  while (data.size() < 20 * 1024 - 2) data += Byte(byte(random));
  return Segment(0xE1, data);
}

std::string QuantisationSegment() {
  std::string data;
  for (int table = 0; table < 2; ++table) {
    data += Byte(table);
    for (int i = 0; i < 64; ++i) data += Byte(2 + (i * (table + 3)) % 50);
  }
  return Segment(0xDB, data);
}

std::string FrameSegment() {
  std::string data = Byte(8) + Word(48) + Word(64) + Byte(3);
  data += Byte(1) + Byte(0x22) + Byte(0);
  data += Byte(2) + Byte(0x11) + Byte(1);
  data += Byte(3) + Byte(0x11) + Byte(1);
  return Segment(0xC0, data);
}

// Huffman tables of the standard's sizes: 12 symbols for each DC table, 162 for each AC table.
std::string HuffmanSegment() {
  const int dcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const int acCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
  std::string data;
  for (int id = 0; id < 2; ++id) {
    data += Byte(id);
    for (int count : dcCounts) data += Byte(count);
    for (int symbol = 0; symbol < 12; ++symbol) data += Byte(symbol);
    data += Byte(0x10 | id);
    for (int count : acCounts) data += Byte(count);
    for (int symbol = 1; symbol <= 162; ++symbol) data += Byte(symbol);
  }
  return Segment(0xC4, data);
}

std::string ScanSegment() {
  return Segment(0xDA, Byte(3) + Byte(1) + Byte(0x00) + Byte(2) + Byte(0x11) + Byte(3) +
                           Byte(0x11) + Byte(0) + Byte(63) + Byte(0));
}

// Entropy-coded bytes: every 0xFF is stuffed with a zero byte, as in a real scan.
std::string ScanData(std::mt19937& random, std::size_t size) {
  std::uniform_int_distribution<int> byte(0, 0xFF);
  std::string data;
  while (data.size() < size) {
    const int value = byte(random);
    data += Byte(value);
    if (value == 0xFF) data += Byte(0);
  }
  return data;
}

std::string Picture(unsigned seed, std::size_t scanSize = 12 * 1024) {
  std::mt19937 random(seed);
  std::string trailing;
  while (trailing.size() < 1024) trailing += "camera preview data ";
  trailing.resize(1024);
  return Byte(0xFF) + Byte(0xD8) + JfifSegment() + ExifSegment(random) + QuantisationSegment() +
         FrameSegment() + HuffmanSegment() + ScanSegment() + ScanData(random, scanSize) +
         Byte(0xFF) + Byte(0xD9) + trailing;
}

bool Write(const std::string& folder, int index, const std::string& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "img_%05d.jpg", index);
  std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
  out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
  if (!out) std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
  return static_cast<bool>(out);
}

int Generate(const std::string& folder, int count) {
  platform::CreateFolders(folder);
  for (int i = 0; i < count; ++i) {
    if (!Write(folder, i, Picture(static_cast<unsigned>(i)))) return 1;
  }
  return 0;
}

int GenerateLarge(const std::string& folder) {
  platform::CreateFolders(folder);
  const std::size_t megabytes[] = {50, 80, 110, 140, 170, 200};
  for (int i = 0; i < 6; ++i) {
    if (!Write(folder, i, Picture(static_cast<unsigned>(i), megabytes[i] * 1000 * 1000))) return 1;
  }
  return 0;
}

// The engine's run, as the window makes it; into copies when a target is given.
int Reduce(const std::string& folder, const std::string& target, const std::string& scratch) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) {
    std::fprintf(stderr, "cannot list %s\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> files;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::File && platform::MatchesMask(entry.name, "*.jpg")) {
      files.push_back(folder + entry.name);
    }
  }
  // In the folder's own order, as the window's work list takes them: on ext4 that is not the
  // order of the names, and it costs a run about 8 % more than going through them sorted.
  reduce::ReductionRunSettings settings;
  settings.operations = {true, true, true};
  settings.copyTargetDir = target;
  settings.scratchFilePath = scratch;
  const auto start = std::chrono::steady_clock::now();
  const reduce::ReductionRunResult result = reduce::RunReduction(files, settings, {});
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  for (const auto& error : result.errors) std::fprintf(stderr, "%s\n", error.c_str());
  std::printf("files %zu seconds %.3f saved %lld\n", files.size(), elapsed.count(),
              static_cast<long long>(result.BytesSaved));
  return result.errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "generate") {
    return Generate(platform::WithSeparator(args[1]), std::stoi(args[2]));
  }
  if (args.size() == 2 && args[0] == "generate-large") {
    return GenerateLarge(platform::WithSeparator(args[1]));
  }
  if (args.size() == 3 && args[0] == "reduce") {
    return Reduce(platform::WithSeparator(args[1]), "", args[2]);
  }
  if (args.size() == 4 && args[0] == "reduce-copies") {
    platform::CreateFolders(args[2]);
    return Reduce(platform::WithSeparator(args[1]), platform::WithSeparator(args[2]), args[3]);
  }
  std::fprintf(stderr,
               "usage: reduce_bench generate FOLDER COUNT | generate-large FOLDER | reduce FOLDER "
               "SCRATCH | reduce-copies FOLDER TARGET SCRATCH\n");
  return 2;
}
