// The walks over a JPEG file's markers, on any bytes: the walk from the front answers with an
// end-of-image marker that no later byte changes, the scan from the back with the pair a plain
// search finds, and neither reads outside the bytes.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "jpeg/MarkerLayout.h"

namespace {

class MemorySource : public jpeg::ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  void Read(std::int64_t offset, std::uint8_t* buffer, std::size_t count) override {
    FUZZ_CHECK(offset >= 0 && offset + static_cast<std::int64_t>(count) <= Size());
    bytes_.copy(reinterpret_cast<char*>(buffer), count, static_cast<std::size_t>(offset));
  }

 private:
  std::string bytes_;
};

std::optional<std::int64_t> EndOf(const std::string& bytes) {
  MemorySource source(bytes);
  return jpeg::ImageEnd(source);
}

std::optional<std::int64_t> PlainLastPair(const std::string& bytes, std::int64_t lowest) {
  for (std::int64_t at = static_cast<std::int64_t>(bytes.size()) - 2; at >= lowest; --at) {
    if (bytes[static_cast<std::size_t>(at)] == '\xFF' &&
        bytes[static_cast<std::size_t>(at) + 1] == '\xD9')
      return at;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  if (const std::optional<std::int64_t> end = EndOf(bytes)) {
    FUZZ_CHECK(*end >= 4 && *end <= static_cast<std::int64_t>(size));
    FUZZ_CHECK(bytes.compare(0, 2, "\xFF\xD8") == 0);
    FUZZ_CHECK(bytes.compare(static_cast<std::size_t>(*end) - 2, 2, "\xFF\xD9") == 0);
    const std::string image = bytes.substr(0, static_cast<std::size_t>(*end));
    FUZZ_CHECK(EndOf(image) == end);
    FUZZ_CHECK(EndOf(image + "\xFF") == end);
    FUZZ_CHECK(EndOf(image + image) == end);
  }

  const std::int64_t bound = jpeg::LastQuarterBound(static_cast<std::int64_t>(size));
  for (const std::int64_t lowest : {std::int64_t{0}, bound, bound + 1}) {
    MemorySource source(bytes);
    FUZZ_CHECK(jpeg::LastEndOfImage(source, lowest) == PlainLastPair(bytes, lowest));
  }
  return 0;
}
