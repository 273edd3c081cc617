// Deleting into the desktop's trash, from where the user can restore the file.
#pragma once

#include <string>

namespace platform {

// Moves a file into the freedesktop.org trash of its own file system (home trash, or the
// top-folder trash of another mount) with its .trashinfo, through GIO's g_file_trash. False, with
// the reason in *error when given, when the file could not be put there; it is never deleted.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

}  // namespace platform
