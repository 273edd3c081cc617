// Runs the real morvalen-cli binary from a program folder of the test's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace clitest {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A copy of the built morvalen-cli in `programFolder`, started with HOME and XDG_DATA_HOME in a
// temporary folder, so that nothing of the user's is read or written.
class CliProgram {
 public:
  explicit CliProgram(const std::string& programFolder);

  // Runs the copy in `workingDir` (the test's own when empty).
  CliResult Run(const std::vector<std::string>& arguments,
                const std::string& workingDir = {}) const;
  // The fallback program folder the copy uses when its own folder cannot be written.
  std::string DataFolder() const { return home_ / ".local/share/morvalen/"; }
  // The home trash of the temporary home folder.
  std::string TrashFolder() const { return home_ / ".local/share/Trash/"; }
  const std::string& ProgramFolder() const { return programFolder_; }

 private:
  std::string programFolder_;
  testsupport::TempDir home_;
  testsupport::TempDir capture_;
};

// The copy of morvalen-cli, started in the background with a home folder of its own; its
// standard output is dropped, its standard error goes to `errPath`. Killed when the object ends
// while it still runs.
class BackgroundCli {
 public:
  BackgroundCli(const CliProgram& cli, const std::vector<std::string>& arguments,
                const std::string& errPath);
  ~BackgroundCli();
  BackgroundCli(const BackgroundCli&) = delete;
  BackgroundCli& operator=(const BackgroundCli&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit status, or 128 + the signal that ended it.
  int Wait();

 private:
  testsupport::TempDir home_;
  pid_t pid_ = -1;
  int raw_ = 0;
  int status_ = -1;
};

// Runs any program with the given environment; standard input is empty.
CliResult RunProgram(const std::vector<std::string>& command,
                     const std::vector<std::string>& environment, const std::string& captureDir,
                     const std::string& workingDir = {});

// The records of output split at `separator`; the piece after the last separator is dropped.
std::vector<std::string> Split(const std::string& output, char separator);

}  // namespace clitest
