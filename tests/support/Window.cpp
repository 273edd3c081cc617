#include "support/Window.h"

namespace testsupport {

std::unique_ptr<app::TFormHaupt> StartMainWindow(const TempDir& programDir) {
  // The program knows its folder without the final separator, from its own path.
  std::string folder = programDir.Path();
  folder.pop_back();
  return std::make_unique<app::TFormHaupt>(folder);
}

}  // namespace testsupport
