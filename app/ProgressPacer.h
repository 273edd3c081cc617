// Repainting a progress panel after every file would cost more than the work itself; a run
// refreshes its panel at a human rate instead and once more when it ends.
#pragma once

#include <QElapsedTimer>

namespace app {

class ProgressPacer {
 public:
  // True on the first call and then at most once per interval.
  bool Due() {
    if (clock_.isValid() && clock_.elapsed() < kIntervalMs) return false;
    clock_.start();
    return true;
  }

 private:
  static constexpr qint64 kIntervalMs = 40;
  QElapsedTimer clock_;
};

}  // namespace app
