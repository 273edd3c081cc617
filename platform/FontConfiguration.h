// The system's font configuration, read ahead of the user-interface library at start.
#pragma once

namespace platform {

// Loads the font configuration the first text measurement would otherwise wait for; safe to call
// on a thread of its own before the application object exists. Where the system keeps its fonts
// without such a configuration, it does nothing.
void ReadFontConfiguration();

}  // namespace platform
