/*
 * Makes JPEG pictures in memory with libjpeg and decodes them back to raw samples. EncodePicture
 * takes its samples from Samples, EncodeGrey takes them from the caller, and both keep the order
 * libjpeg demands: defaults, then settings, start, extra segments, rows, finish. The result is
 * copied into a std::string before the buffer that libjpeg allocated is freed. Errors go to
 * libjpeg's standard manager, whose fatal errors end the process instead of throwing.
 */
#include "support/JpegPictures.h"

#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {
namespace {

// The noise starts from a fixed seed, so equal arguments give equal samples. Sums wrap into a
// byte: x = 60 with y = 0 gives 300 plus a noise of 0 to 63, stored as 44 to 107.
std::vector<std::uint8_t> Samples(int width, int height, int components) {
  std::vector<std::uint8_t> samples;
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        noise = noise * 1103515245 + 12345;
        samples.push_back(static_cast<std::uint8_t>(x * 5 + y * 3 * c + (noise >> 24) % 64));
      }
    }
  }
  return samples;
}

}  // namespace

std::string EncodePicture(const PictureKind& kind) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(kind.width);
  info.image_height = static_cast<JDIMENSION>(kind.height);
  // ycck is tested first and so wins over grey when both are set.
  info.input_components = kind.ycck ? 4 : kind.grey ? 1 : 3;
  info.in_color_space = kind.ycck ? JCS_CMYK : kind.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // The defaults keep CMYK input as CMYK in the file, so the YCCK transform has to be asked for
  // after them.
  if (kind.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  // By default the first component has sampling factors 2 x 2 against 1 x 1 for the chroma, which
  // halves the chroma both ways; lowering the first to 1 x 1 removes that difference.
  if (kind.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  info.arith_code = kind.arithmetic ? TRUE : FALSE;
  if (kind.progressive) jpeg_simple_progression(&info);
  std::vector<jpeg_scan_info> scans;
  if (kind.scanPerComponent) {
    for (int c = 0; c < info.num_components; ++c)
      scans.push_back({.comps_in_scan = 1,
                       .component_index = {c},
                       .Ss = 0,
                       .Se = DCTSIZE2 - 1,
                       .Ah = 0,
                       .Al = 0});
    // libjpeg keeps only this pointer, so scans must stay alive and unchanged until compression
    // has finished. It is taken after the loop because push_back may move the elements.
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  info.restart_in_rows = kind.restartRows;
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // libjpeg accepts extra segments only between the start of compression and the first row.
  for (const auto& [code, data] : kind.segments) {
    jpeg_write_marker(&info, code, reinterpret_cast<const JOCTET*>(data.data()),
                      static_cast<unsigned int>(data.size()));
  }
  std::vector<std::uint8_t> samples = Samples(kind.width, kind.height, info.input_components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        samples.data() + std::size_t{info.next_scanline} * kind.width * info.input_components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // buffer and size hold their final values only after jpeg_finish_compress, and destroying the
  // compressor does not free the buffer.
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

// samples must hold at least width * height bytes, because libjpeg gets bare row pointers and no
// length.
std::string EncodeGrey(int width, int height, const std::vector<std::uint8_t>& samples, int quality,
                       const std::vector<std::pair<int, std::string>>& segments) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (const auto& [code, data] : segments) {
    jpeg_write_marker(&info, code, reinterpret_cast<const JOCTET*>(data.data()),
                      static_cast<unsigned int>(data.size()));
  }
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, though compression only reads the row.
    auto* row = const_cast<JSAMPROW>(samples.data() + std::size_t{info.next_scanline} * width);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

std::vector<std::uint8_t> DecodePixels(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) throw std::runtime_error("no picture");
  jpeg_start_decompress(&info);
  // The output sizes are set by jpeg_start_decompress, so they are read after it. Rows are packed
  // without padding.
  const std::size_t rowSize = info.output_width * info.output_components;
  std::vector<std::uint8_t> pixels(rowSize * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + info.output_scanline * rowSize;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

}  // namespace testsupport
