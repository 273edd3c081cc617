// The pictures for the thorough check's benchmark, and the preview's time.
//
//   decode_bench generate FOLDER COUNT WIDTH HEIGHT
//       COUNT sound pictures of every kind the check must call sound (baseline, progressive,
//       restart markers, YCCK, CMYK, grey, motion photos with a trailer holding FF D9, unusual
//       markers, every 50th a tiny one), made on all cores
//   decode_bench preview FILE RUNS
//       the median time from a file's path to its picture fitted into a 1280 × 800 preview
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Summary.h"
#include "jpeg/LibJpeg.h"
#include "ui/PictureLoader.h"

namespace {

enum class Kind { Baseline, Progressive, Restart, Ycck, Cmyk, Grey, Motion, Markers, Count };

// Smooth gradients with a little noise, different for every index, as a photo's data are: mostly
// low frequencies, some detail.
std::vector<std::uint8_t> Samples(int width, int height, int components, int index) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * components);
  std::uint32_t noise = 2166136261u ^ static_cast<std::uint32_t>(index);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const int wave = (x * (3 + c + index % 5) / 7 + y * (2 + c) / 5 + index * 17) & 0xFF;
        samples[at++] = static_cast<std::uint8_t>((wave * 7 + ((noise >> 24) & 0x1F)) / 8);
      }
    }
  }
  return samples;
}

std::vector<std::uint8_t> Encode(Kind kind, int width, int height, int index) {
  jpeg::Compressor compressor;
  compressor.WriteToMemory();
  const bool four = kind == Kind::Ycck || kind == Kind::Cmyk;
  const int components = four ? 4 : kind == Kind::Grey ? 1 : 3;
  const std::vector<std::uint8_t> samples = Samples(width, height, components, index);
  const bool done = compressor.Run([&](jpeg_compress_struct& info) {
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = four ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (kind == Kind::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    if (kind == Kind::Progressive) jpeg_simple_progression(&info);
    if (kind == Kind::Restart) info.restart_in_rows = 1;
    jpeg_set_quality(&info, 88, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (kind == Kind::Markers) {
      static const char kText[] = "written by a tool nobody knows";
      for (const int code : {JPEG_APP0 + 15, JPEG_APP0 + 11, JPEG_COM, JPEG_APP0 + 3})
        jpeg_write_marker(&info, code, reinterpret_cast<const JOCTET*>(kText), sizeof kText);
    }
    while (info.next_scanline < info.image_height) {
      auto* row = const_cast<JSAMPROW>(samples.data() +
                                       std::size_t{info.next_scanline} * width * components);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
  });
  if (!done) return {};
  std::vector<std::uint8_t> bytes(compressor.output().begin(), compressor.output().end());
  if (kind == Kind::Motion) {
    // A video three times the picture's size, with end-of-image pairs of its own near its start
    // only, so that the end-of-image test finds none in the file's last quarter.
    const std::string header(std::string("\0\0\0\x18", 4) + "ftypmp42");
    bytes.insert(bytes.end(), header.begin(), header.end());
    std::uint32_t noise = static_cast<std::uint32_t>(index);
    const std::size_t video = bytes.size() * 3;
    for (std::size_t i = 0; i < video; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const bool pair = i < video / 10 && i % 4096 == 100;
      const auto byte = static_cast<std::uint8_t>(noise >> 24);
      bytes.push_back(pair ? 0xFF : byte == 0xFF ? 0xFE : byte);
      if (pair) bytes.push_back(0xD9);
    }
  }
  return bytes;
}

int Generate(const std::string& folder, int count, int width, int height) {
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) {
        const auto kind = static_cast<Kind>(i % static_cast<int>(Kind::Count));
        const bool tiny = i % 50 == 49;
        const std::vector<std::uint8_t> bytes =
            Encode(kind, tiny ? 16 : width, tiny ? 8 : height, i);
        char name[64];
        std::snprintf(name, sizeof name, "/pic%05d.jpg", i);
        std::ofstream out(folder + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !out) failed = true;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return failed ? 1 : 0;
}

int Preview(const std::string& file, int runs) {
  std::vector<double> seconds;
  QSize size;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const ui::LoadedPicture loaded = ui::LoadPicture(file, QSize(1280, 800));
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    size = loaded.facts.fullSize;
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf("preview of a %d x %d picture: median %.1f ms of %d\n", size.width(), size.height(),
              median * 1e3, runs);
  benchsummary::PrintResult("decode preview",
                            "time to a 1280 x 800 preview, median of " + std::to_string(runs),
                            benchsummary::Milliseconds(median), "goal 100.0 ms", median / 0.1, 1.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "generate")
    return Generate(args[1], std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]));
  if (args.size() == 3 && args[0] == "preview") return Preview(args[1], std::stoi(args[2]));
  std::fprintf(stderr,
               "usage: decode_bench generate FOLDER COUNT WIDTH HEIGHT | preview FILE RUNS\n");
  return 2;
}
