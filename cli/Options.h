// The command line of morvalen-cli, read into one plain structure.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

enum class Command { None, Check, Undo, Strip, Dupes, EmptyDirs, Similar };

// strip's lossless re-encode of the picture data after its cuts.
enum class Optimize { None, Standard, Thorough };

struct Options {
  Command command = Command::None;
  std::vector<std::string> paths;
  bool help = false;
  bool version = false;
  bool recursive = false;
  bool json = false;
  bool nulSeparated = false;
  bool noProgress = false;
  std::int32_t languageOffset = 10000;  // English
  std::string copyTo;
  std::string moveTo;
  std::string log;
  bool applicationSegments = false;
  bool comment = false;
  bool trailingData = false;
  bool dryRun = false;
  bool trashCopies = false;
  bool preserveTimes = false;
  bool verbose = false;
  bool summary = false;
  bool zeroSize = false;
  bool hardLinks = false;
  bool hidden = false;
  bool sizes = false;
  bool oneLine = false;
  bool decode = false;  // check: decode the picture data in place of the end-of-image test
  // similar
  std::string level;  // "nearly", "similar" or "loose"; empty for the default
  int distance = -1;  // the hash distance asked for in place of a level's; -1 for none
  bool trashOthers = false;
  Optimize optimize = Optimize::None;
  bool noCut = false;  // strip cuts nothing, only re-encodes
};

// A command line that cannot be run; what() names the offending argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Options may stand before or after the command
// and between paths; everything after "--" is a path. Throws UsageError for an unknown option,
// an option the command does not take, a missing value or command, or wrong path counts, worded
// in the language of LanguageOfMessages.
Options ParseOptions(const std::vector<std::string>& arguments);

// The language the arguments choose with --lang (English when they choose none), read before
// the rest, so that a refusal of an argument before --lang speaks it too.
std::int32_t LanguageOfMessages(const std::vector<std::string>& arguments);

}  // namespace cli
