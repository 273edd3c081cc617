// The folders of the user running the program.
#pragma once

#include <string>

namespace platform {

// The user's home folder, ending with the separator: $HOME, else the user's entry in the
// password database, else the root.
std::string HomeFolder();

}  // namespace platform
