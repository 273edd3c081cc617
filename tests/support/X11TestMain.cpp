// Test entry for checks that need a real X server: the title bar, window-manager-free sizing and
// fonts differ from the offscreen platform. Each test program starts an Xvfb of its own on a
// display nobody else uses; without Xvfb on the machine the tests are skipped, not passed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "support/TrashHome.h"
#include "support/X11.h"
#include "ui/Pictures.h"

namespace {

bool x11Available = false;

class PrivateXServer {
 public:
  // Starts Xvfb, which picks a free display itself and writes its number to the pipe when ready.
  std::optional<std::string> Start() {
    int ready[2];
    if (pipe(ready) != 0) return std::nullopt;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (pid_ < 0 || number.empty()) return std::nullopt;
    return ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

bool ListsTestsOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

}  // namespace

// Qt's xcb platform talks to the session bus through libdbus, which keeps a buffer of its own
// until the process ends. The leak checker of the sanitizer build is told so; the suppression
// names that library alone, so no leak of the program's own can hide behind it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace testsupport {
bool X11Available() { return x11Available; }
}  // namespace testsupport

int main(int argc, char** argv) {
  testsupport::TrashHome::Get();  // no check lists or trashes anything of the user's
  testing::InitGoogleTest(&argc, argv);
  if (ListsTestsOnly(argc, argv)) return RUN_ALL_TESTS();
  PrivateXServer server;
  const std::optional<std::string> display = server.Start();
  x11Available = display.has_value();
  if (x11Available) {
    qputenv("DISPLAY", QByteArray::fromStdString(*display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The checks have a display of their own and no business with the user's session bus,
    // whose client library also keeps memory that the leak check would report.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  } else {
    std::fprintf(stderr, "Xvfb could not be started: the X11 checks are skipped\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  // The program's own pictures, as the program shows them, and no icon theme of the machine.
  ui::UseOwnPictures();
  return RUN_ALL_TESTS();
}
