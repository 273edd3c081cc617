// morvalen-cli: the jobs of Morvalen for scripts and terminals.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Runs one command line (the arguments after the program name) and returns the exit status.
// `programFolder` is where the program keeps its own files; `progress` allows the progress line.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
           const std::string& programFolder, bool progress);

}  // namespace cli
