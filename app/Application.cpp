/*
 * Names the application, turns the command-line arguments into absolute paths and fills Qt's font
 * database.
 */
#include "app/Application.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <filesystem>

namespace app {

void NameApplication() { QGuiApplication::setApplicationName(kProgramName); }

std::vector<std::string> StartPaths(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[i], error);
    // Normalising works on the text alone, so links stay unresolved; an argument that fails is
    // skipped.
    if (!error) paths.push_back(path.lexically_normal().string());
  }
  return paths;
}

void ReadFontDatabase() { QFontDatabase::families(); }

}  // namespace app
