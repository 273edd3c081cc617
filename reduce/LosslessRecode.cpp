#include "reduce/LosslessRecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

#include "jpeg/LibJpeg.h"

namespace reduce {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The longest segment data a JPEG file can hold; saved whole, so that it is written back whole.
constexpr unsigned int kLongestSegmentData = 0xFFFF - 2;

void SaveEverySegment(jpeg::Decompressor& decompressor) {
  decompressor.Run([](jpeg_decompress_struct& info) {
    jpeg_save_markers(&info, JPEG_COM, kLongestSegmentData);
    for (int code = JPEG_APP0; code < JPEG_APP0 + 16; ++code)
      jpeg_save_markers(&info, code, kLongestSegmentData);
  });
}

RecodeRefusal RefusalOfHeaderError(int code) {
  switch (code) {
    case JERR_SOF_UNSUPPORTED:
      return RecodeRefusal::Lossless;
    case JERR_BAD_PRECISION:
      return RecodeRefusal::Precision;
    case JERR_ARITH_NOTIMPL:
      return RecodeRefusal::Arithmetic;
    case jpeg::kTooManyPixels:
    case JERR_OUT_OF_MEMORY:
      return RecodeRefusal::TooLarge;
    default:
      return RecodeRefusal::Unreadable;
  }
}

// A picture's coefficients as the library read them, and where its image ends in the bytes.
struct Coefficients {
  explicit Coefficients(const jpeg::DecodeLimits& limits) : decompressor(limits) {}

  jpeg::Decompressor decompressor;
  jvirt_barray_ptr* arrays = nullptr;
  std::size_t imageEnd = 0;
};

// The rows of blocks the library keeps for a component: its height in blocks rounded up to its
// vertical sampling factor.
JDIMENSION BlockRowsOf(const jpeg_component_info& component) {
  const JDIMENSION factor = static_cast<JDIMENSION>(component.v_samp_factor);
  return (component.height_in_blocks + factor - 1) / factor * factor;
}

// Rows a scan never reached are zeroed on their first access, which would be a write while two
// encoders read the arrays side by side: every row is made defined once, here.
void DefineEveryRow(jpeg_decompress_struct& info, jvirt_barray_ptr* arrays) {
  for (int ci = 0; ci < info.num_components; ++ci) {
    const JDIMENSION rows = BlockRowsOf(info.comp_info[ci]);
    for (JDIMENSION row = 0; row < rows; ++row)
      info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[ci], row, 1, TRUE);
  }
}

RecodeRefusal ReadCoefficients(std::span<const std::uint8_t> bytes, Coefficients& read,
                               std::string& detail) {
  jpeg::Decompressor& decompressor = read.decompressor;
  SaveEverySegment(decompressor);
  const auto errorText = [&] {
    detail = decompressor.report().error ? decompressor.report().error->text : std::string();
  };
  if (!decompressor.ReadHeader(bytes)) {
    errorText();
    return RefusalOfHeaderError(decompressor.report().error ? decompressor.report().error->code
                                                            : JERR_NO_SOI);
  }
  jpeg_decompress_struct& info = decompressor.info();
  if (info.arith_code) return RecodeRefusal::Arithmetic;
  if (info.data_precision != 8) return RecodeRefusal::Precision;
  jvirt_barray_ptr** arrays = &read.arrays;
  if (!decompressor.Run([arrays](jpeg_decompress_struct& i) {
        *arrays = jpeg_read_coefficients(&i);
        DefineEveryRow(i, *arrays);
      })) {
    errorText();
    return decompressor.report().error && decompressor.report().error->code == JERR_OUT_OF_MEMORY
               ? RecodeRefusal::TooLarge
               : RecodeRefusal::Damaged;
  }
  if (decompressor.report().warningCount > 0) {
    detail = decompressor.report().warnings.front().text;
    return RecodeRefusal::Damaged;
  }
  read.imageEnd = bytes.size() - info.src->bytes_in_buffer;
  return RecodeRefusal::None;
}

// A progressive scan script; empty: sequential.
using Script = std::vector<jpeg_scan_info>;

enum class Coding { Sequential, SimpleProgression, OwnScript };

// The coefficients written again, from the start-of-image to the end-of-image marker: the
// library's own JFIF and Adobe headers left out, as the saved segments carry the input's.
std::optional<Bytes> Encode(Coefficients& read, Coding coding, const Script* script = nullptr) {
  jpeg::Compressor writer;
  writer.WriteToMemory();
  jpeg_decompress_struct* source = &read.decompressor.info();
  jvirt_barray_ptr* arrays = read.arrays;
  const bool written = writer.Run([=](jpeg_compress_struct& info) {
    jpeg_copy_critical_parameters(source, &info);
    info.write_JFIF_header = FALSE;
    info.write_Adobe_marker = FALSE;
    info.optimize_coding = TRUE;
    info.restart_interval = source->restart_interval;
    if (coding == Coding::SimpleProgression) jpeg_simple_progression(&info);
    if (coding == Coding::OwnScript) {
      info.scan_info = script->data();
      info.num_scans = static_cast<int>(script->size());
    }
    jpeg_write_coefficients(&info, arrays);
    for (jpeg_saved_marker_ptr segment = source->marker_list; segment; segment = segment->next)
      jpeg_write_marker(&info, segment->marker, segment->data, segment->data_length);
    jpeg_finish_compress(&info);
  });
  if (!written || writer.report().warningCount > 0) return std::nullopt;
  return Bytes(writer.output().begin(), writer.output().end());
}

bool SameSegments(const jpeg_decompress_struct& a, const jpeg_decompress_struct& b) {
  jpeg_saved_marker_ptr x = a.marker_list;
  jpeg_saved_marker_ptr y = b.marker_list;
  for (; x && y; x = x->next, y = y->next) {
    if (x->marker != y->marker || x->original_length != y->original_length ||
        x->data_length != y->data_length || std::memcmp(x->data, y->data, x->data_length) != 0)
      return false;
  }
  return !x && !y;
}

bool SameFrame(const jpeg_decompress_struct& a, const jpeg_decompress_struct& b) {
  if (a.image_width != b.image_width || a.image_height != b.image_height ||
      a.num_components != b.num_components || a.jpeg_color_space != b.jpeg_color_space ||
      a.data_precision != b.data_precision || a.restart_interval != b.restart_interval ||
      a.saw_JFIF_marker != b.saw_JFIF_marker || a.saw_Adobe_marker != b.saw_Adobe_marker ||
      a.Adobe_transform != b.Adobe_transform)
    return false;
  for (int ci = 0; ci < a.num_components; ++ci) {
    const jpeg_component_info& x = a.comp_info[ci];
    const jpeg_component_info& y = b.comp_info[ci];
    if (x.component_id != y.component_id || x.h_samp_factor != y.h_samp_factor ||
        x.v_samp_factor != y.v_samp_factor || x.width_in_blocks != y.width_in_blocks ||
        x.height_in_blocks != y.height_in_blocks || !x.quant_table || !y.quant_table ||
        std::memcmp(x.quant_table->quantval, y.quant_table->quantval,
                    sizeof x.quant_table->quantval) != 0)
      return false;
  }
  return true;
}

// Compares block by block. Both arrays are read through the checking decompressor, so that an
// error of the library comes back to its own step.
bool SameBlocks(Coefficients& input, Coefficients& output) {
  jpeg_decompress_struct& in = input.decompressor.info();
  bool same = true;
  bool* result = &same;
  jvirt_barray_ptr* inArrays = input.arrays;
  jvirt_barray_ptr* outArrays = output.arrays;
  const bool ran = output.decompressor.Run([=, &in](jpeg_decompress_struct& out) {
    const auto common = reinterpret_cast<j_common_ptr>(&out);
    for (int ci = 0; ci < in.num_components && *result; ++ci) {
      const jpeg_component_info& component = in.comp_info[ci];
      const std::size_t rowBytes = component.width_in_blocks * sizeof(JBLOCK);
      for (JDIMENSION row = 0; row < component.height_in_blocks && *result; ++row) {
        JBLOCKARRAY x = out.mem->access_virt_barray(common, inArrays[ci], row, 1, FALSE);
        JBLOCKARRAY y = out.mem->access_virt_barray(common, outArrays[ci], row, 1, FALSE);
        *result = std::memcmp(x[0], y[0], rowBytes) == 0;
      }
    }
  });
  return ran && same;
}

bool SamePicture(Coefficients& input, Coefficients& output) {
  const jpeg_decompress_struct& in = input.decompressor.info();
  const jpeg_decompress_struct& out = output.decompressor.info();
  return SameFrame(in, out) && SameSegments(in, out) && SameBlocks(input, output);
}

// Reads the encoded image back and compares everything that makes its pixels and segments with
// the input's.
bool ReadsBackTheSame(Coefficients& input, std::span<const std::uint8_t> encoded) {
  Coefficients output(jpeg::DecodeLimits{});
  std::string detail;
  return ReadCoefficients(encoded, output, detail) == RecodeRefusal::None &&
         output.imageEnd == encoded.size() && SamePicture(input, output);
}

// --- The thorough level: progressive scripts searched per component.

// One way to send a component's AC coefficients: bands of the spectrum sent first at a
// reduced precision, then refined one bit at a time over the whole spectrum.
struct AcPlan {
  std::vector<std::pair<int, int>> bands;
  int firstShift = 0;
};

// Each split of the spectrum in two (or none) at each starting precision.
std::vector<AcPlan> AcPlans() {
  std::vector<AcPlan> plans;
  for (int shift = 0; shift <= 2; ++shift) {
    plans.push_back({{{1, 63}}, shift});
    for (int split : {2, 5, 8, 12, 20}) plans.push_back({{{1, split}, {split + 1, 63}}, shift});
  }
  return plans;
}

const std::vector<AcPlan> kAcPlans = AcPlans();

// DC sent whole, or at one bit less and refined; interleaved over all components either way.
constexpr int kDcPlans = 2;

jpeg_scan_info Scan(std::initializer_list<int> components, int ss, int se, int ah, int al) {
  jpeg_scan_info scan{};
  for (int c : components) scan.component_index[scan.comps_in_scan++] = c;
  scan.Ss = ss;
  scan.Se = se;
  scan.Ah = ah;
  scan.Al = al;
  return scan;
}

Script DcScans(int components, int dcPlan) {
  jpeg_scan_info scan{};
  scan.comps_in_scan = components;
  for (int c = 0; c < components; ++c) scan.component_index[c] = c;
  Script script;
  scan.Al = dcPlan;
  script.push_back(scan);
  if (dcPlan == 1) {
    scan.Ah = 1;
    scan.Al = 0;
    script.push_back(scan);
  }
  return script;
}

void AppendAcScans(Script& script, int component, const AcPlan& plan) {
  for (const auto& [ss, se] : plan.bands)
    script.push_back(Scan({component}, ss, se, 0, plan.firstShift));
  for (int shift = plan.firstShift; shift > 0; --shift)
    script.push_back(Scan({component}, 1, 63, shift, shift - 1));
}

// The bytes each scan of an encoded image takes, with the tables written just before it, which
// progressive encoding makes for each scan on its own; in the order of the scans.
std::vector<std::size_t> ScanSizes(const Bytes& jpeg) {
  std::vector<std::size_t> sizes;
  std::size_t tables = 0;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t code = jpeg[at + 1];
    if (code == JPEG_EOI) break;
    const std::size_t length = jpeg[at + 2] * 256u + jpeg[at + 3];
    std::size_t end = at + 2 + length;
    if (code == 0xC4) {
      tables += end - at;
    } else if (code == 0xDA) {
      // Entropy-coded data ends at the first marker that is neither stuffing nor a restart.
      while (end + 1 < jpeg.size() &&
             !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
        ++end;
      sizes.push_back(tables + end - at);
      tables = 0;
    }
    at = end;
  }
  return sizes;
}

std::optional<Bytes> SearchScripts(Coefficients& read) {
  const int components = read.decompressor.info().num_components;
  if (components > MAX_COMPS_IN_SCAN) return std::nullopt;
  constexpr std::size_t kUnknown = SIZE_MAX;
  std::array<std::size_t, kDcPlans> dcCost;
  dcCost.fill(kUnknown);
  std::vector<std::vector<std::size_t>> acCost(components,
                                               std::vector<std::size_t>(kAcPlans.size()));
  for (std::size_t plan = 0; plan < kAcPlans.size(); ++plan) {
    const int dcPlan = static_cast<int>(plan % kDcPlans);
    Script script = DcScans(components, dcPlan);
    for (int c = 0; c < components; ++c) AppendAcScans(script, c, kAcPlans[plan]);
    const std::optional<Bytes> encoded = Encode(read, Coding::OwnScript, &script);
    if (!encoded) return std::nullopt;
    const std::vector<std::size_t> sizes = ScanSizes(*encoded);
    if (sizes.size() != script.size()) return std::nullopt;
    for (int c = 0; c < components; ++c) acCost[c][plan] = 0;
    dcCost[dcPlan] = 0;
    for (std::size_t s = 0; s < script.size(); ++s) {
      if (script[s].Ss == 0) {
        dcCost[dcPlan] += sizes[s];
      } else {
        acCost[script[s].component_index[0]][plan] += sizes[s];
      }
    }
  }
  const int bestDc =
      static_cast<int>(std::min_element(dcCost.begin(), dcCost.end()) - dcCost.begin());
  Script best = DcScans(components, bestDc);
  for (int c = 0; c < components; ++c) {
    const auto cheapest = std::min_element(acCost[c].begin(), acCost[c].end());
    AppendAcScans(best, c, kAcPlans[cheapest - acCost[c].begin()]);
  }
  return Encode(read, Coding::OwnScript, &best);
}

// --- Choosing.

void KeepSmaller(std::optional<Bytes>& best, std::optional<Bytes> candidate) {
  if (candidate && (!best || candidate->size() < best->size())) best = std::move(candidate);
}

// Sequential coding wins only where few AC coefficients are not zero: smooth pictures, small
// ones and those coded at a low quality. On camera photos and on the pictures of a Linux
// distribution, the densest winner of 64 KiB or more had one AC coefficient in 22 not zero (the
// two denser ones were below 12 KiB); from one in 17 on, the sequential encoding is left out,
// which saves about an eighth of a picture's work.
constexpr std::size_t kSmallestSureFile = 64 << 10;
constexpr double kSureDensity = 0.06;

std::uint64_t AcCoefficientsOf(const jpeg_decompress_struct& info) {
  std::uint64_t count = 0;
  for (int ci = 0; ci < info.num_components; ++ci)
    count += std::uint64_t{info.comp_info[ci].width_in_blocks} *
             info.comp_info[ci].height_in_blocks * (DCTSIZE2 - 1);
  return count;
}

bool ProgressiveSureToWin(Coefficients& read, std::size_t imageBytes) {
  if (imageBytes < kSmallestSureFile) return false;
  const auto needed = static_cast<std::uint64_t>(
      kSureDensity * static_cast<double>(AcCoefficientsOf(read.decompressor.info())));
  std::uint64_t nonZero = 0;
  std::uint64_t* counted = &nonZero;
  jvirt_barray_ptr* arrays = read.arrays;
  // Most photos reach the density within their first rows, so the count stops there.
  const bool ran = read.decompressor.Run([=](jpeg_decompress_struct& info) {
    const auto common = reinterpret_cast<j_common_ptr>(&info);
    for (int ci = 0; ci < info.num_components && *counted < needed; ++ci) {
      const jpeg_component_info& component = info.comp_info[ci];
      for (JDIMENSION row = 0; row < component.height_in_blocks && *counted < needed; ++row) {
        const JBLOCKROW blocks = info.mem->access_virt_barray(common, arrays[ci], row, 1, FALSE)[0];
        for (JDIMENSION b = 0; b < component.width_in_blocks; ++b)
          *counted += static_cast<std::uint64_t>(
              std::count_if(blocks[b] + 1, blocks[b] + DCTSIZE2, [](JCOEF c) { return c != 0; }));
      }
    }
  });
  return ran && nonZero >= needed;
}

std::optional<Bytes> SmallestEncoding(Coefficients& read, const RecodeSettings& settings) {
  std::optional<Bytes> best;
  if (ProgressiveSureToWin(read, read.imageEnd)) {
    KeepSmaller(best, Encode(read, Coding::SimpleProgression));
    if (settings.level == RecodeLevel::Thorough) KeepSmaller(best, SearchScripts(read));
    return best;
  }
  std::future<std::optional<Bytes>> progressive;
  if (settings.encodeSideBySide) {
    try {
      progressive = std::async(std::launch::async,
                               [&read] { return Encode(read, Coding::SimpleProgression); });
    } catch (const std::system_error&) {
      // No thread to be had: both run here.
    }
  }
  KeepSmaller(best, Encode(read, Coding::Sequential));
  KeepSmaller(best,
              progressive.valid() ? progressive.get() : Encode(read, Coding::SimpleProgression));
  if (settings.level == RecodeLevel::Thorough) KeepSmaller(best, SearchScripts(read));
  return best;
}

RecodeResult Refused(RecodeRefusal refusal, std::string detail = {}) {
  return {refusal, {}, std::move(detail)};
}

}  // namespace

RecodeResult RecodeLosslessly(std::span<const std::uint8_t> file, const RecodeSettings& settings) {
  if (static_cast<std::int64_t>(file.size()) > settings.maxFileBytes)
    return Refused(RecodeRefusal::TooLarge);
  Coefficients input(jpeg::DecodeLimits{});
  std::string detail;
  if (const RecodeRefusal refusal = ReadCoefficients(file, input, detail);
      refusal != RecodeRefusal::None)
    return Refused(refusal, std::move(detail));
  std::optional<Bytes> encoded = SmallestEncoding(input, settings);
  const std::size_t trailer = file.size() - input.imageEnd;
  if (!encoded || encoded->size() + trailer >= file.size())
    return Refused(RecodeRefusal::NotSmaller);
  if (!ReadsBackTheSame(input, *encoded)) return Refused(RecodeRefusal::Mismatch);
  encoded->insert(encoded->end(), file.begin() + static_cast<std::ptrdiff_t>(input.imageEnd),
                  file.end());
  return {RecodeRefusal::None, std::move(*encoded), {}};
}

bool SamePictureAndSegments(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  Coefficients first(jpeg::DecodeLimits{});
  std::string detail;
  return ReadCoefficients(a, first, detail) == RecodeRefusal::None && first.imageEnd == a.size() &&
         ReadsBackTheSame(first, b);
}

}  // namespace reduce
