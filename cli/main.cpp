/*
 * Hands the arguments after the program name to RunCli and returns its status.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/ProgramFolder.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status =
      cli::RunCli(arguments, std::cout, std::cerr,
                  platform::ProgramFolder(platform::ExecutableFolder()), ::isatty(2) == 1);
  // Flushing first lets good() notice a write that fails only now, as on a full disk.
  std::cout.flush();
  return std::cout.good() ? status : 2;
}
