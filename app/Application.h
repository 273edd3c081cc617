// What the program sets on its application object and takes from its command line before the
// first window exists.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace app {

inline constexpr const char* kProgramName = "Morvalen";

// Gives the application its name, which the message dialogs of kind Custom show as their
// title. The display name stays unset: Qt would append it to every window title, and the
// title bar must read the window's own caption and nothing else.
void NameApplication();

// The command-line arguments after the program's name (what Qt takes for itself already gone)
// as absolute paths without "." and "..": "open with" passes the chosen files, a user may pass
// names relative to the working folder.
std::vector<std::string> StartPaths(int argc, char** argv);

// Lists the fonts of the system into the user-interface library's font database. The first
// text the window measures would otherwise wait for it: every font the system has is listed
// before the first one is chosen. Needs the application object; safe on a thread of its own,
// for the database takes its own lock and serves every thread.
void ReadFontDatabase();

// Runs a step of the start on a thread of its own while the main thread goes on, so that the
// window is built while the step reads from the disk: the system's font configuration while
// the application object connects to the display, the font database while the window builds
// its first controls.
class ReadAhead {
 public:
  explicit ReadAhead(void (*step)()) : thread_(step) {}
  ~ReadAhead() { Wait(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace app
