// The files a command works through, gathered from the paths on its command line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace cli {

// A path given on the command line that cannot be worked on; what() is the user's message.
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws PathError unless `path` is a real folder (a link to one is not followed).
void RequireFolder(const std::string& path, std::int32_t languageOffset);

// "Folder <path> cannot be read" in the chosen language.
std::string FolderNotReadText(const std::string& folder, std::int32_t languageOffset);

// The work list of the command's paths. Every path must be a regular file or a real folder;
// links are never followed, also not those named on the command line. A file is taken as it is
// named; a folder gives its "*.jpg" and then its "*.jpeg" files, with --recursive those of its
// whole tree in the window's order. A file reached twice through overlapping paths is taken
// once. All paths are checked before anything is collected, so that a typo stops the command
// before it has touched a file. Each folder that cannot be read is reported through
// Context::FolderNotRead, and the rest is collected.
std::vector<std::string> CollectWorkList(const Context& context);

}  // namespace cli
