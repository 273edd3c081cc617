// Opening a file with the application the desktop has registered for its type.
//
// The freedesktop.org model: the file's MIME type, the default application for it from the
// mimeapps.list files, and the desktop entry's Exec line, started without a shell.
//
// GIO is linked, but its lookup and launch do not serve here. g_app_info_get_default_for_type
// (GLib 2.74) finds an entry's own MimeType= list only through the folder's mimeinfo.cache, so
// an entry the user or an installer put into ~/.local/share/applications without running
// update-desktop-database opens nothing, although every desktop offers it for the type; with
// the cache made, the same entry is found. And g_app_info_launch takes no working folder and no
// arguments after the file, which the caller's parameters need.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Opens `file` with the default application for its type. A file given without a folder is
// looked up in `folder`, which is also the application's working folder. `parameters` are
// split like a command line (blanks, double quotes) and passed after the file's arguments.
// Every argument reaches the application unchanged, whatever characters the name holds.
// False when the file is missing, no usable application is registered for its type, or the
// application cannot be started.
bool OpenWithDefaultApp(const std::string& file, const std::string& parameters,
                        const std::string& folder);

// The full path of the desktop entry that opens files of `mimeType`: the first one that is
// installed, visible and whose program exists, searched in [Default Applications], then
// [Added Associations], then the entries' own MimeType= lists, for the type and its aliases,
// then for its parent types. Empty when there is none.
std::string DefaultDesktopEntryFor(const std::string& mimeType);

// The arguments (program first) of an Exec= value as it stands in a desktop entry file, for
// opening `file`: string escapes and quoting undone, %f %F %u %U replaced by the file, %% by
// '%', every other field code dropped. The file is appended when no field code takes it.
// Nothing when the value is empty or its quoting is broken.
std::optional<std::vector<std::string>> DesktopExecArguments(const std::string& exec,
                                                             const std::string& file);

}  // namespace platform
