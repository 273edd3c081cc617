#include <windows.h>

#include <atomic>
#include <csignal>

#include "cli/StopFlag.h"

namespace cli {
namespace {

std::atomic<int> stopSignal{0};

// Ctrl+C stops the run as SIGINT does; Ctrl+Break and closing the console as SIGTERM. The first
// one is noted and taken; after that the system's default ends the program.
BOOL WINAPI NoteStop(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  int none = 0;
  return stopSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed) ? TRUE : FALSE;
}

}  // namespace

void CatchStopSignals() { ::SetConsoleCtrlHandler(NoteStop, TRUE); }

int StopSignal() { return stopSignal.load(std::memory_order_relaxed); }

}  // namespace cli
