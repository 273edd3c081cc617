/*
 * Looks for the home folder in the environment and then in the password database, treating an
 * empty value in either as missing, so WithSeparator is always handed a non-empty path.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/FileSystem.h"

namespace platform {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0' ? entry->pw_dir
                                                                                  : "/";
  }
  return WithSeparator(home);
}

}  // namespace platform
