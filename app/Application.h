// What the program sets on its application object before the first window exists.
#pragma once

namespace app {

inline constexpr const char* kProgramName = "Morvalen";

// Gives the application its name, which the message dialogs of kind Custom show as their
// title. The display name stays unset: Qt would append it to every window title, and the
// title bar must read the window's own caption and nothing else.
void NameApplication();

}  // namespace app
