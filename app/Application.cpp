#include "app/Application.h"

#include "platform/FontConfiguration.h"

#include <QGuiApplication>
#include <filesystem>

namespace app {

void NameApplication() { QGuiApplication::setApplicationName(kProgramName); }

std::vector<std::string> StartPaths(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[i], error);
    if (!error) paths.push_back(path.lexically_normal().string());
  }
  return paths;
}

FontConfigurationReader::FontConfigurationReader() : thread_(platform::ReadFontConfiguration) {}

void FontConfigurationReader::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace app
