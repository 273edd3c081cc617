// The subcommands of morvalen-cli.
#pragma once

#include <ostream>
#include <string>

#include "cli/Options.h"
#include "cli/Output.h"

namespace cli {

inline constexpr int kExitNothingFound = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitError = 2;
// Plus the number of the signal that stopped the run, as a shell reports a program it ended.
inline constexpr int kExitSignalBase = 128;

struct Context {
  const Options& options;
  std::ostream& out;
  std::ostream& err;
  Progress& progress;
  std::string programFolder;  // ends with the separator
  // Set by FolderNotRead: the command does the rest of its work, then ends with kExitError.
  mutable bool foldersNotRead = false;

  Format OutputFormat() const;
  // "morvalen-cli: <message>" on standard error.
  void Error(const std::string& message) const;
  // Reports a folder a walk could not read, as an error line in the chosen language.
  void FolderNotRead(const std::string& folder) const;
};

// Each returns the exit status. Errors of the paths and files worked on are reported through
// Context::Error; results found before an error are still written.
int RunCheck(const Context& context);
int RunUndo(const Context& context);
int RunStrip(const Context& context);
int RunDupes(const Context& context);
int RunEmptyDirs(const Context& context);

// similar (cli/Similar.cpp): the run and its --help text.
int RunSimilar(const Context& context);
const char* SimilarUsage();

}  // namespace cli
