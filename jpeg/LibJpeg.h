#pragma once

// A thin, safe layer over libjpeg(-turbo): an error manager that never prints and never exits,
// limits that keep a hostile file from taking the machine (memory, scans, pixels), and the two
// structs with their memory source and destination. Everything that reads or writes picture data
// goes through it.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
// The message codes (JERR_..., JWRN_...) that LibMessage::code holds.
#include <jerror.h>

namespace jpeg {

struct DecodeLimits {
  std::size_t maxMemory = std::size_t{512} << 20;
  // Progressive files may legally have many scans, but thousands of them are only there to make a
  // decoder spin; the same bound the library's own high-level interface uses.
  int maxScans = 500;
  std::uint64_t maxPixels = std::uint64_t{1} << 28;
};

// Codes of our own beside the library's message codes (which are all >= 0).
inline constexpr int kTooManyScans = -1;
inline constexpr int kTooManyPixels = -2;

// One message of the library: its code in the library's message table (or one of ours) and its
// English text.
struct LibMessage {
  int code = 0;
  std::string text;
};

// What the error manager collected. The library reports recoverable damage (premature end, corrupt
// entropy data) as warnings and carries on, so a caller that must judge a file looks at both.
struct LibReport {
  std::optional<LibMessage> error;
  std::vector<LibMessage> warnings;

  // The first few warnings are kept in full; the rest are only counted.
  std::size_t warningCount = 0;
};

namespace detail {
struct ErrorManager {
  jpeg_error_mgr base{};
  std::jmp_buf jump{};
  LibReport report;
  DecodeLimits limits;
  jpeg_progress_mgr progress{};
};
void Attach(jpeg_common_struct& info, ErrorManager& manager);
}  // namespace detail

class Decompressor {
 public:
  explicit Decompressor(const DecodeLimits& limits = {});
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  jpeg_decompress_struct& info() { return info_; }
  const LibReport& report() const { return errors_.report; }

  // Runs one step of library work. A library error leaves the step by longjmp, so the step must own
  // nothing that has a destructor; it returns false then, and report().error tells why. The struct
  // is aborted and may be given a new source.
  template <class Step>
  bool Run(Step&& step) {
    if (setjmp(errors_.jump) != 0) {
      jpeg_abort_decompress(&info_);
      return false;
    }
    step(info_);
    return true;
  }

  // Sets the bytes as the source and reads the header; refuses pictures above the pixel limit. The
  // bytes must outlive the decompressor's use of them.
  bool ReadHeader(std::span<const std::uint8_t> bytes);

 private:
  jpeg_decompress_struct info_{};
  detail::ErrorManager errors_;
};

class Compressor {
 public:
  explicit Compressor(std::size_t maxMemory = DecodeLimits{}.maxMemory);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  jpeg_compress_struct& info() { return info_; }
  const LibReport& report() const { return errors_.report; }

  template <class Step>
  bool Run(Step&& step) {
    if (setjmp(errors_.jump) != 0) {
      jpeg_abort_compress(&info_);
      return false;
    }
    step(info_);
    return true;
  }

  // Sends the output to a growing buffer of the library's; output() holds it after
  // jpeg_finish_compress.
  void WriteToMemory();
  std::span<const std::uint8_t> output() const {
    return {buffer_, static_cast<std::size_t>(size_)};
  }

 private:
  jpeg_compress_struct info_{};
  detail::ErrorManager errors_;
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};

// A picture decoded at a reduced scale, as far as it decodes.
struct ScaledPicture {
  int fullWidth = 0;
  int fullHeight = 0;
  int width = 0;
  int height = 0;

  // 1 (grey) or 3 (RGB) bytes per pixel, rows top to bottom, without padding.
  int channels = 0;
  std::vector<std::uint8_t> pixels;

  // Rows decoded before an error cut the picture short; equal to height when it decoded whole.
  int rowsDecoded = 0;
  LibReport report;
};

// How much of a progressive file a decode at 1/8 reads. A picture at 1/8 is made of each block's
// mean alone, which the first scans of a progressive file already hold in full: the rest of them
// is only read to tell whether the file ends early, by its end-of-image marker.
enum class ProgressiveScans { All, UntilMeansComplete };

// Decodes at the smallest of the library's scales (1/8 .. 1/1) that still gives at least minSide
// pixels on the shorter side (0: full size), in grey or in RGB. CMYK and YCCK pictures come out
// converted to RGB. Damage shows as rows missing at the bottom and in the report, never as a throw.
ScaledPicture DecodeScaled(std::span<const std::uint8_t> bytes, int minSide, bool grey,
                           const DecodeLimits& limits = {},
                           ProgressiveScans scans = ProgressiveScans::All);

}  // namespace jpeg
