// A run does two things between its files that cost more than a small file's work: repainting
// its progress panel and letting the window handle its events. Each is done on a clock instead
// of after every file: the panel at a human rate, the events often enough that Abort and
// repainting still answer at once.
#pragma once

#include <QElapsedTimer>

namespace app {

// At most once per interval, and always on the first call after construction or Restart.
template <qint64 IntervalMs>
class Pacer {
 public:
  static constexpr qint64 kIntervalMs = IntervalMs;

  bool Due() {
    if (clock_.isValid() && clock_.elapsed() < kIntervalMs) return false;
    clock_.start();
    return true;
  }
  void Restart() { clock_.invalidate(); }

 private:
  QElapsedTimer clock_;
};

// Repainting the counters of a progress panel.
using ProgressPacer = Pacer<40>;
// Letting the window process its pending events inside a run.
using EventPacer = Pacer<5>;

}  // namespace app
