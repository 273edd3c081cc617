// Turns the program's PNG pictures into arrays of premultiplied ARGB pixels in a C++ source file
// (see ui/PicturePixels.h), so that the program shows them without decoding anything: a start reads
// no picture file and loads no image-format plugin.
//
// usage: picture_pixels OUTPUT.cpp NAME-SIZE.png...
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Picture {
  std::string name;
  int size;
};

// Writes the pixels of the picture in `file` as the array kPixels<index> and takes its name and
// size from the file's name; false when the file is not a square picture of that size.
bool WriteArray(std::ofstream& out, const QString& file, std::size_t index, Picture& picture) {
  static const QRegularExpression kName("^(.+)-(\\d+)\\.png$");
  const QRegularExpressionMatch parts = kName.match(QFileInfo(file).fileName());
  const QImage image = QImage(file, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!parts.hasMatch() || image.isNull()) return false;
  picture = {parts.captured(1).toStdString(), parts.captured(2).toInt()};
  if (image.width() != picture.size || image.height() != picture.size) return false;
  out << "constexpr std::uint32_t kPixels" << index << "[] = {";
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    out << '\n';
    for (int x = 0; x < image.width(); ++x) {
      char pixel[16];
      std::snprintf(pixel, sizeof pixel, "0x%08x,", row[x]);
      out << pixel;
    }
  }
  out << "};\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp NAME-SIZE.png...\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  std::ofstream out(output + ".new");
  out << "// Made by the build from resources/pictures/*.png.\n"
         "#include <cstddef>\n#include <cstdint>\n\n#include \"ui/PicturePixels.h\"\n\n"
         "namespace ui {\nnamespace {\n\n";
  std::vector<Picture> pictures(static_cast<std::size_t>(argc - 2));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!WriteArray(out, QString::fromLocal8Bit(argv[i + 2]), i, pictures[i])) {
      std::fprintf(stderr, "%s: not a square PNG picture of the size its name gives\n",
                   argv[i + 2]);
      return 1;
    }
  }
  out << "\n}  // namespace\n\nextern const PicturePixels kPicturePixels[] = {\n";
  for (std::size_t i = 0; i < pictures.size(); ++i)
    out << "    {\"" << pictures[i].name << "\", " << pictures[i].size << ", kPixels" << i
        << "},\n";
  out << "};\nextern const std::size_t kPicturePixelsCount = " << pictures.size()
      << ";\n\n}  // namespace ui\n";
  out.close();
  if (!out) return 1;
  return std::rename((output + ".new").c_str(), output.c_str()) == 0 ? 0 : 1;
}
