/*
 * Starts the built command line program from a copy in a folder of the test's own and collects its
 * output and status. CliProgram::Run goes through RunProgram, which sends both outputs to files,
 * waits for the child and reads the files back. BackgroundCli starts the same copy and returns at
 * once; its Running and Wait share one stored status, so the child is collected once and later
 * calls answer from that. Arguments go to execve without a shell and arrive byte for byte.
 */
#include "cli/CliProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace clitest {

CliProgram::CliProgram(const std::string& programFolder) : programFolder_(programFolder) {
  // The name is appended directly, so the folder has to end in a slash.
  std::filesystem::copy_file(MORVALEN_CLI_PATH, programFolder_ + "morvalen-cli",
                             std::filesystem::copy_options::overwrite_existing);
}

CliResult CliProgram::Run(const std::vector<std::string>& arguments,
                          const std::string& workingDir) const {
  std::vector<std::string> command{programFolder_ + "morvalen-cli"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // These three variables are the child's whole environment. The capture files are overwritten by
  // each run, so two runs of one object must not overlap.
  return RunProgram(command, {"HOME=" + home_.Path(), "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"},
                    capture_.Path(), workingDir);
}

BackgroundCli::BackgroundCli(const CliProgram& cli, const std::vector<std::string>& arguments,
                             const std::string& errPath) {
  std::vector<std::string> command{cli.ProgramFolder() + "morvalen-cli"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string homeVariable = "HOME=" + home_.Path();
  std::vector<char*> envp{const_cast<char*>(homeVariable.c_str()),
                          const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    const int none = open("/dev/null", O_RDWR);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(none, 0);
    dup2(none, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. _exit ends the child without running the exit handlers it
    // inherited from the test.
    _exit(127);
  }
}

BackgroundCli::~BackgroundCli() {
  if (Running()) kill(pid_, SIGKILL);
  // Also needed after the kill, since an ended child stays a zombie until it is waited for.
  Wait();
}

namespace {

int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

bool BackgroundCli::Running() {
  // With WNOHANG waitpid returns 0 while the child runs, which leaves `status_` negative.
  if (status_ < 0 && waitpid(pid_, &raw_, WNOHANG) == pid_) status_ = StatusOf(raw_);
  return status_ < 0;
}

int BackgroundCli::Wait() {
  if (status_ < 0 && waitpid(pid_, &raw_, 0) == pid_) status_ = StatusOf(raw_);
  return status_;
}

CliResult RunProgram(const std::vector<std::string>& command,
                     const std::vector<std::string>& environment, const std::string& captureDir,
                     const std::string& workingDir) {
  const std::string outPath = captureDir + "stdout";
  const std::string errPath = captureDir + "stderr";
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Comes after the capture files are opened, so a relative capture folder still counts from the
    // test's own folder.
    if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  CliResult result;
  // A child ended by a signal gives -1 here, not 128 plus the signal as in BackgroundCli.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = testsupport::ReadBytes(outPath);
  result.err = testsupport::ReadBytes(errPath);
  return result;
}

std::vector<std::string> Split(const std::string& output, char separator) {
  std::vector<std::string> records;
  std::size_t start = 0;
  // "a\nb\n" gives a and b, but "a\nb" gives only a, so a missing final separator shows up as a
  // missing record.
  for (std::size_t end; (end = output.find(separator, start)) != std::string::npos;
       start = end + 1) {
    records.push_back(output.substr(start, end - start));
  }
  return records;
}

}  // namespace clitest
