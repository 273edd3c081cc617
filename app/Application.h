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

// Reads the system's font configuration on a thread of its own while the application object
// connects to the display. The first text the window measures would otherwise wait for it: a
// few dozen configuration files to parse before the window can be laid out.
class FontConfigurationReader {
 public:
  FontConfigurationReader();
  ~FontConfigurationReader() { Wait(); }
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

  // Before the first widget exists.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace app
