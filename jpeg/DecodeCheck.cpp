#include "jpeg/DecodeCheck.h"

#include <algorithm>
#include <optional>

namespace jpeg {
namespace {

// Warnings the library gives for pictures that decode whole: a colour transform or a JFIF
// revision it does not know, and scan parameters a sequential file should not have.
bool MeansLostData(int code) {
  return code != JWRN_ADOBE_XFORM && code != JWRN_JFIF_MAJOR && code != JWRN_NOT_SEQUENTIAL;
}

Damage DamageOfWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
      return Damage::PrematureEnd;
    case JWRN_BOGUS_PROGRESSION:
      return Damage::ScanMissing;
    default:
      return Damage::CorruptData;
  }
}

Damage DamageOfError(int code) {
  switch (code) {
    case kTooManyScans:
      return Damage::TooManyScans;
    case kTooManyPixels:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return Damage::TooLarge;
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_ARITH_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_NOT_COMPILED:
      return Damage::Unsupported;
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
    case JERR_VIRTUAL_BUG:
      return Damage::TooMuchMemory;
    default:
      return Damage::BadStructure;
  }
}

bool IsLimit(Damage damage) {
  return damage == Damage::TooManyScans || damage == Damage::TooLarge ||
         damage == Damage::TooMuchMemory;
}

// After the last scan of a progressive picture every coefficient of every component has reached
// full precision (0); -1 means no scan carried it, more means its refinement scans are missing.
// The library warns only when a scan comes out of order, not when one is left out.
bool ProgressionIncomplete(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode || info.coef_bits == nullptr) return false;
  for (int component = 0; component < info.num_components; ++component) {
    const int* bits = info.coef_bits[component];
    if (std::any_of(bits, bits + DCTSIZE2, [](int b) { return b != 0; })) return true;
  }
  return false;
}

PictureVerdict Damaged(Damage damage, LibMessage message = {}) {
  return {PictureState::Damaged, damage, std::move(message)};
}

// The verdict from what the library reported. A premature end explains the errors and corrupt
// data it leads to (a cut header runs into the library's stand-in end marker), so it comes first
// after the limits, then the other damage warnings, then the error.
PictureVerdict Judge(const LibReport& report, bool progressionIncomplete) {
  if (report.error && IsLimit(DamageOfError(report.error->code)))
    return Damaged(DamageOfError(report.error->code), *report.error);
  const auto end = std::find_if(report.warnings.begin(), report.warnings.end(),
                                [](const LibMessage& m) { return m.code == JWRN_JPEG_EOF; });
  if (end != report.warnings.end()) return Damaged(Damage::PrematureEnd, *end);
  // Corrupt data that runs into a byte pair looking like a marker makes the library give up with
  // an error about that marker; the corruption is the better reason.
  for (const LibMessage& warning : report.warnings)
    if (MeansLostData(warning.code)) return Damaged(DamageOfWarning(warning.code), warning);
  if (report.error) {
    if (report.error->code == JERR_NO_SOI) return {PictureState::NotJpeg, Damage::None, {}};
    return Damaged(DamageOfError(report.error->code), *report.error);
  }
  // Only the first warnings are kept; the others are damage unless they were all harmless.
  if (report.warningCount > report.warnings.size())
    return Damaged(Damage::CorruptData, report.warnings.back());
  if (progressionIncomplete) return Damaged(Damage::ScanMissing);
  return {};
}

// The verdict the first bytes give without the library: none for what may be a picture.
std::optional<PictureVerdict> VerdictOfOpening(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Damaged(Damage::Empty);
  // A lone FF may be the first byte of a picture cut short; anything else that does not open
  // with the start-of-image marker never was one.
  if (bytes[0] != 0xFF || (bytes.size() > 1 && bytes[1] != 0xD8))
    return PictureVerdict{PictureState::NotJpeg, Damage::None, {}};
  return std::nullopt;
}

}  // namespace

DecodeLimits CheckLimits() { return {.maxMemory = std::size_t{256} << 20}; }

int VerdictTextId(const PictureVerdict& verdict) {
  if (verdict.state == PictureState::NotJpeg) return 1768;
  switch (verdict.damage) {
    case Damage::Empty:
      return 1760;
    case Damage::PrematureEnd:
      return 1761;
    case Damage::CorruptData:
      return 1762;
    case Damage::ScanMissing:
      return 1763;
    case Damage::BadStructure:
    case Damage::None:
      break;
    case Damage::Unsupported:
      return 1776;
    case Damage::TooManyScans:
      return 1765;
    case Damage::TooLarge:
      return 1766;
    case Damage::TooMuchMemory:
      return 1767;
  }
  return 1764;
}

PictureVerdict JudgeDecode(std::span<const std::uint8_t> bytes, const LibReport& report) {
  if (const auto opening = VerdictOfOpening(bytes)) return *opening;
  return Judge(report, false);
}

PictureVerdict CheckPicture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  if (const auto opening = VerdictOfOpening(bytes)) return *opening;
  Decompressor decompressor(limits);
  bool incomplete = false;
  if (decompressor.ReadHeader(bytes)) {
    auto* const progression = &incomplete;
    decompressor.Run([progression](jpeg_decompress_struct& info) {
      // At an eighth of the size the library still decodes every Huffman code of every block but
      // keeps only the DC values, and a sequential picture needs no buffer for the whole image.
      info.scale_num = 1;
      info.scale_denom = 8;
      info.dct_method = JDCT_IFAST;
      info.do_fancy_upsampling = FALSE;
      // Grey output leaves out the colour components' inverse transform and conversion; their
      // Huffman codes are decoded all the same. Every other picture comes out in its own colour
      // space, unconverted (the library makes no grey of four components).
      info.out_color_space =
          info.jpeg_color_space == JCS_YCbCr ? JCS_GRAYSCALE : info.jpeg_color_space;
      jpeg_start_decompress(&info);
      // A picture of several scans is read whole by the start; the record of its progression is
      // freed with the picture's memory when the decompressor lets it go.
      *progression = ProgressionIncomplete(info);
      // What is left of such a picture is the pass over coefficients already decoded, which meets
      // no marker and no Huffman code.
      if (jpeg_input_complete(&info)) return;
      // From the library's own pool, which a longjmp out of this step does not leak.
      JSAMPARRAY rows =
          (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                    info.output_width * info.output_components, 1);
      while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
      jpeg_finish_decompress(&info);
    });
  }
  return Judge(decompressor.report(), incomplete);
}

}  // namespace jpeg
