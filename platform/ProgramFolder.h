// Where the program keeps its own files: settings, move log, scratch file, default target folder.
#pragma once

#include <string>

namespace platform {

// The folder of the running program file, ending with the separator; empty when it cannot be
// told.
std::string ExecutableFolder();

// The executable's own folder when the user can write it (a build folder, a copy on a stick),
// so that such a copy keeps its files beside itself. Otherwise (installed in /usr/bin, say) the
// user's "$XDG_DATA_HOME/morvalen/", by default "~/.local/share/morvalen/", created when missing;
// an installed help file (<prefix>/share/morvalen/ beside <prefix>/bin/) is linked into it, since
// the program opens its help file in its own folder. Both end with the separator.
std::string ProgramFolder(const std::string& executableFolder);

}  // namespace platform
