/*
 * Decides whether a JPEG file is defective by searching a window at its end for the end-of-image
 * marker, reading through an adapter over the open file.
 */
#include "defects/EndOfImage.h"

#include "platform/FileSystem.h"

namespace defects {
namespace {

class FileSource : public jpeg::ByteSource {
 public:
  explicit FileSource(const platform::ReadFile& file) : file_(file) {}
  std::int64_t Size() const override { return file_.Size(); }
  void Read(std::int64_t offset, std::uint8_t* buffer, std::size_t count) override {
    file_.ReadExactlyAt(offset, buffer, count);
  }

 private:
  // Borrowed: TestEndOfImage declares the file before the source, so it outlives it.
  const platform::ReadFile& file_;
};

}  // namespace

bool TestEndOfImage(const std::string& path) {
  const platform::ReadFile file(path);
  const std::int64_t size = file.Size();
  if (size <= jpeg::kLargestUnexaminedSize) return true;
  FileSource source(file);
  return !jpeg::LastEndOfImage(source, LastQuarterBound(size) + 1);
}

}  // namespace defects
