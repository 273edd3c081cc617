#include "support/Window.h"

#include <chrono>
#include <thread>

namespace testsupport {

std::unique_ptr<app::TFormHaupt> StartMainWindow(const TempDir& programDir) {
  // The program knows its folder without the final separator, from its own path.
  std::string folder = programDir.Path();
  folder.pop_back();
  auto form = std::make_unique<app::TFormHaupt>(folder);
  form->CompleteWindow();
  return form;
}

void PassEventInterval() {
  std::this_thread::sleep_for(std::chrono::milliseconds(app::EventPacer::kIntervalMs + 1));
}

}  // namespace testsupport
