// Deleting into the desktop's trash, from where the user can restore the file.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Moves a file into the freedesktop.org trash of its own file system (home trash, or the
// top-folder trash of another mount) with its .trashinfo, through GIO's g_file_trash. False, with
// the reason in *error when given, when the file could not be put there; it is never deleted.
// May be called from several threads at once.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

// The trash takes new entries several times faster from a few threads at once than from one:
// many files go in on this many threads, in jobs of this many files.
inline constexpr int kTrashThreads = 4;
inline constexpr std::size_t kFilesPerTrashJob = 8;

}  // namespace platform
