#include "jpeg/LibJpeg.h"

#include <algorithm>
#include <cstdlib>

namespace jpeg {
namespace detail {
namespace {

constexpr std::size_t kWarningsKept = 8;

ErrorManager& ManagerOf(j_common_ptr info) { return *reinterpret_cast<ErrorManager*>(info->err); }

LibMessage MessageOf(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  info->err->format_message(info, text);
  return {info->err->msg_code, text};
}

[[noreturn]] void Fail(ErrorManager& manager, LibMessage message) {
  manager.report.error = std::move(message);
  std::longjmp(manager.jump, 1);
}

[[noreturn]] void OnError(j_common_ptr info) { Fail(ManagerOf(info), MessageOf(info)); }

// Level -1 is a warning (damage the library works around); higher levels are trace output.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) {
    return;
  }
  ErrorManager& manager = ManagerOf(info);
  if (manager.report.warnings.size() < kWarningsKept) {
    manager.report.warnings.push_back(MessageOf(info));
  }
  ++manager.report.warningCount;
  ++info->err->num_warnings;
}

void OnProgress(j_common_ptr info) {
  if (!info->is_decompressor) {
    return;
  }
  ErrorManager& manager = ManagerOf(info);
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > manager.limits.maxScans) {
    Fail(manager,
         {kTooManyScans, "more than " + std::to_string(manager.limits.maxScans) + " scans"});
  }
}

}  // namespace

void Attach(jpeg_common_struct& info, ErrorManager& manager) {
  info.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = OnError;
  manager.base.emit_message = OnMessage;
  manager.progress.progress_monitor = OnProgress;
}

}  // namespace detail

Decompressor::Decompressor(const DecodeLimits& limits) {
  errors_.limits = limits;
  detail::Attach(*reinterpret_cast<j_common_ptr>(&info_), errors_);
  jpeg_create_decompress(&info_);
  info_.progress = &errors_.progress;
  info_.mem->max_memory_to_use = static_cast<long>(limits.maxMemory);
}

Decompressor::~Decompressor() { jpeg_destroy_decompress(&info_); }

bool Decompressor::ReadHeader(std::span<const std::uint8_t> bytes) {
  const bool read = Run([&](jpeg_decompress_struct& info) {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
  });
  if (!read) {
    return false;
  }
  const std::uint64_t pixels = std::uint64_t{info_.image_width} * info_.image_height;
  if (pixels > errors_.limits.maxPixels) {
    errors_.report.error =
        LibMessage{kTooManyPixels, std::to_string(info_.image_width) + " x " +
                                       std::to_string(info_.image_height) + " pixels is too large"};
    jpeg_abort_decompress(&info_);
    return false;
  }
  return true;
}

Compressor::Compressor(std::size_t maxMemory) {
  errors_.limits.maxMemory = maxMemory;
  detail::Attach(*reinterpret_cast<j_common_ptr>(&info_), errors_);
  jpeg_create_compress(&info_);
  info_.mem->max_memory_to_use = static_cast<long>(maxMemory);
}

Compressor::~Compressor() {
  jpeg_destroy_compress(&info_);
  std::free(buffer_);
}

void Compressor::WriteToMemory() { jpeg_mem_dest(&info_, &buffer_, &size_); }

namespace {

// The smallest scale numerator (in eighths) that keeps the shorter side at minSide or more.
unsigned ScaleFor(const jpeg_decompress_struct& info, int minSide) {
  if (minSide <= 0) {
    return 8;
  }
  const auto shorter = std::min(info.image_width, info.image_height);
  for (unsigned eighths = 1; eighths < 8; ++eighths) {
    if ((shorter * eighths + 7) / 8 >= static_cast<unsigned>(minSide)) {
      return eighths;
    }
  }
  return 8;
}

bool IsFourComponent(const jpeg_decompress_struct& info) {
  return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// CMYK from the decoder to RGB. Adobe's files store the inks inverted, which is what nearly every
// four-component JPEG is.
void CmykRowToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const int k = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
      rgb[c] = static_cast<std::uint8_t>(ink * k / 255);
    }
  }
}

void ChooseOutput(jpeg_decompress_struct& info, int minSide, bool grey) {
  info.scale_num = ScaleFor(info, minSide);
  info.scale_denom = 8;
  info.dct_method = JDCT_ISLOW;
  if (grey) {
    info.out_color_space = JCS_GRAYSCALE;
  } else if (IsFourComponent(info)) {
    info.out_color_space = JCS_CMYK;
  } else {
    info.out_color_space = JCS_RGB;
  }
}

// Rec. 601 luma, as the library's own conversion computes it.
void ToGrey(ScaledPicture& picture) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* rgb = &picture.pixels[i * 3];
    picture.pixels[i] =
        static_cast<std::uint8_t>((rgb[0] * 19595 + rgb[1] * 38470 + rgb[2] * 7471 + 32768) >> 16);
  }
  picture.pixels.resize(count);
  picture.channels = 1;
}

// The side in pixels that one block of the component comes out at.
int OutputBlockSide(const jpeg_component_info& component) {
#if JPEG_LIB_VERSION >= 70
  return std::max(component.DCT_h_scaled_size, component.DCT_v_scaled_size);
#else
  return component.DCT_scaled_size;
#endif
}

// Whether every component the output needs is made of its blocks' means alone and has them in
// full. Colour halved in size comes out at two pixels a block, so that its upsampling has
// detail to work with: RGB output of such a picture needs every scan.
bool MeansComplete(const jpeg_decompress_struct& info) {
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    if (component.component_needed &&
        (OutputBlockSide(component) != 1 || info.coef_bits[c][0] != 0)) {
      return false;
    }
  }
  return true;
}

bool StopsAtMeans(const jpeg_decompress_struct& info, ProgressiveScans scans) {
  return scans == ProgressiveScans::UntilMeansComplete && info.progressive_mode &&
         info.scale_num == 1 && info.scale_denom == 8;
}

// Reads scans until the means are complete (or the data ends) and starts the output there. The
// picture is then what a decode of every scan gives, and needs no smoothing of missing detail.
void StartOutputAtMeans(jpeg_decompress_struct& info) {
  info.buffered_image = TRUE;
  info.do_block_smoothing = FALSE;
  jpeg_start_decompress(&info);
  while (!MeansComplete(info)) {
    // As the library's own reading of every scan does, so that the limit on scans holds here too.
    if (info.progress != nullptr) {
      info.progress->progress_monitor(reinterpret_cast<j_common_ptr>(&info));
    }
    const int state = jpeg_consume_input(&info);
    if (state == JPEG_REACHED_EOI || state == JPEG_SUSPENDED) {
      break;
    }
  }
  jpeg_start_output(&info, info.input_scan_number);
}

// Whether the bytes the library has not read hold an end-of-image marker: entropy-coded data
// never does (its FF bytes are followed by 00 or a restart marker).
bool EndMarkerFollows(const jpeg_decompress_struct& info) {
  const JOCTET* rest = info.src->next_input_byte;
  for (std::size_t i = info.src->bytes_in_buffer; i >= 2; --i) {
    if (rest[i - 2] == 0xFF && rest[i - 1] == JPEG_EOI) {
      return true;
    }
  }
  return false;
}

}  // namespace

ScaledPicture DecodeScaled(std::span<const std::uint8_t> bytes, int minSide, bool grey,
                           const DecodeLimits& limits, ProgressiveScans scans) {
  const bool wantGrey = grey;
  ScaledPicture picture;
  bool cutShort = false;
  Decompressor decompressor(limits);
  jpeg_decompress_struct& info = decompressor.info();
  if (decompressor.ReadHeader(bytes)) {
    picture.fullWidth = static_cast<int>(info.image_width);
    picture.fullHeight = static_cast<int>(info.image_height);
    // The library turns no four-component picture into grey: RGB first, grey after.
    ChooseOutput(info, minSide, wantGrey && !IsFourComponent(info));
    const bool atMeans = StopsAtMeans(info, scans);
    if (decompressor.Run([atMeans](jpeg_decompress_struct& i) {
          if (atMeans) {
            StartOutputAtMeans(i);
          } else {
            jpeg_start_decompress(&i);
          }
        })) {
      picture.width = static_cast<int>(info.output_width);
      picture.height = static_cast<int>(info.output_height);
      picture.channels = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
      const auto stride = static_cast<std::size_t>(picture.width) * picture.channels;
      picture.pixels.assign(stride * picture.height, 0);
      std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) *
                                    info.output_components);
      const bool inverted = info.saw_Adobe_marker;
      const bool cmyk = info.out_color_space == JCS_CMYK;
      auto* const rows = &picture.rowsDecoded;
      auto* const cut = &cutShort;
      auto* const out = picture.pixels.data();
      decompressor.Run([&](jpeg_decompress_struct& i) {
        while (i.output_scanline < i.output_height) {
          JSAMPROW target = cmyk ? row.data() : out + stride * i.output_scanline;
          const auto line = i.output_scanline;
          jpeg_read_scanlines(&i, &target, 1);
          if (cmyk) {
            CmykRowToRgb(row.data(), out + stride * line, picture.width, inverted);
          }
          *rows = static_cast<int>(i.output_scanline);
        }
        if (atMeans) {
          // A file that ended early already has its warning from the library.
          *cut = !jpeg_input_complete(&i) && !EndMarkerFollows(i);
          jpeg_abort_decompress(&i);
        } else {
          jpeg_finish_decompress(&i);
        }
      });
    }
  }
  picture.report = decompressor.report();
  if (cutShort) {
    // As the library reports a file that ends early when it reads to the end.
    picture.report.warnings.push_back({JWRN_JPEG_EOF, "Premature end of JPEG file"});
    ++picture.report.warningCount;
  }
  if (wantGrey && picture.channels == 3) {
    ToGrey(picture);
  }
  return picture;
}

}  // namespace jpeg
