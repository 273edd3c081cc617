// Time from starting a program to the first map of its top-level window, taken the way the X
// server tells it: a client of its own listens for MapNotify on the root window, so no polling
// interval adds to the figure. Run on a display that nobody else uses and that has no window
// manager, where a map request is answered at once.
//
// usage: startup_bench RUNS MINIMAL_WINDOW MINIMAL_TEXT_WINDOW MORVALEN STALE_DATA_DIRS
//
// One interleaved series: each round starts the minimal Qt window, the same with one menu and
// one label, and Morvalen with the system's icon themes, and the first and the last again with
// XDG_DATA_DIRS=STALE_DATA_DIRS, whose icon-theme cache is out of date; the order of the five
// turns round by one from round to round. Each program is ended
// as soon as its window is mapped. Prints every figure, the medians and the summary lines.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Summary.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMapTimeoutMs = 20000;
constexpr double kTarget = 1.2;

struct Case {
  const char* label;
  std::string program;
  bool staleThemes;
  std::vector<double> seconds;
};

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const std::size_t mid = figures.size() / 2;
  return figures.size() % 2 ? figures[mid] : (figures[mid - 1] + figures[mid]) / 2;
}

class Display {
 public:
  Display() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    Sync();
  }
  ~Display() { xcb_disconnect(connection_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Waits until the server has seen every request and drops what it reported till then.
  void Sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
  }

  // True when a window that is not override-redirect (a menu or tool tip is) became mapped
  // on the root before the deadline.
  bool WaitForTopLevelMap(Clock::time_point deadline) {
    pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (true) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
        free(event);
        if (mapped) return true;
      }
      if (xcb_connection_has_error(connection_)) return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || poll(&descriptor, 1, static_cast<int>(left)) <= 0) return false;
    }
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
};

// This program's environment, with `dataDirs` in place of XDG_DATA_DIRS unless it is null.
std::vector<char*> Environment(std::string* dataDirs) {
  std::vector<char*> variables;
  for (char** variable = environ; *variable; ++variable) {
    if (dataDirs && std::string(*variable).starts_with("XDG_DATA_DIRS=")) continue;
    variables.push_back(*variable);
  }
  if (dataDirs) variables.push_back(dataDirs->data());
  variables.push_back(nullptr);
  return variables;
}

// Seconds from the start of the program to the map of its window; the program is ended then.
double TimeToFirstMap(Display& display, const Case& run, const std::string& staleDataDirs) {
  std::string dataDirs = "XDG_DATA_DIRS=" + staleDataDirs;
  std::vector<char*> variables = Environment(run.staleThemes ? &dataDirs : nullptr);
  std::string program = run.program;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  display.Sync();
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int failed = posix_spawn(&child, argv[0], &quiet, nullptr, argv, variables.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (failed) throw std::runtime_error("cannot start " + run.program);
  const bool mapped = display.WaitForTopLevelMap(start + std::chrono::milliseconds(kMapTimeoutMs));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (!mapped) throw std::runtime_error(run.program + " mapped no window");
  return seconds;
}

void Report(const std::string& job, const Case& program, const Case& against,
            std::optional<double> target) {
  const double figure = Median(program.seconds);
  const double base = Median(against.seconds);
  benchsummary::PrintResult(job, "first map, median of " + std::to_string(program.seconds.size()),
                            benchsummary::Milliseconds(figure),
                            "minimal Qt window " + benchsummary::Milliseconds(base), figure / base,
                            target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: %s RUNS MINIMAL_WINDOW MINIMAL_TEXT_WINDOW MORVALEN STALE_DATA_DIRS\n",
                 argv[0]);
    return 2;
  }
  try {
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string staleDataDirs = argv[5];
    std::vector<Case> cases = {{"minimal", argv[2], false, {}},
                               {"menu and label", argv[3], false, {}},
                               {"morvalen", argv[4], false, {}},
                               {"minimal, stale cache", argv[2], true, {}},
                               {"morvalen, stale cache", argv[4], true, {}}};
    Display display;
    // One start of each first, unmeasured, so that the first round finds the libraries in the
    // page cache as every later one does.
    for (const Case& run : cases) TimeToFirstMap(display, run, staleDataDirs);
    for (int round = 0; round < runs; ++round) {
      for (std::size_t i = 0; i < cases.size(); ++i) {
        Case& run = cases[(i + static_cast<std::size_t>(round)) % cases.size()];
        run.seconds.push_back(TimeToFirstMap(display, run, staleDataDirs));
      }
    }
    for (const Case& run : cases) {
      std::printf("%-22s", run.label);
      for (double seconds : run.seconds) std::printf(" %6.1f", seconds * 1e3);
      std::printf("   median %s\n", benchsummary::Milliseconds(Median(run.seconds)).c_str());
    }
    Report("startup", cases[2], cases[0], kTarget);
    Report("startup, stale icon cache", cases[4], cases[3], kTarget);
    Report("startup floor: one menu and one label", cases[1], cases[0], std::nullopt);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
