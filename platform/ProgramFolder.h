// Where the program keeps its own files: settings, move log, scratch file, default target folder.
#pragma once

#include <string>

namespace platform {

// The folder of the running program file, ending with the separator; empty when it cannot be
// told.
std::string ExecutableFolder();

// The executable's own folder when the user can write it and the program is not installed (a
// build folder, a copy on a stick: its help file lies beside it), so that such a copy keeps its
// files beside itself. Otherwise, for an installed program (its help file in
// <prefix>/share/morvalen/ beside <prefix>/bin/, also where root could write /usr/bin) or a
// folder the user cannot write, the user's "$XDG_DATA_HOME/morvalen/", by default
// "~/.local/share/morvalen/", created when missing; the installed help file is linked into it,
// since the program opens its help file in its own folder. Both end with the separator.
std::string ProgramFolder(const std::string& executableFolder);

}  // namespace platform
