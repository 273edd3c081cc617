// For test programs built with the X11 entry: whether a private X server is running.
#pragma once

namespace testsupport {

// True when the test program runs on its own Xvfb display; a test that needs the X server
// calls GTEST_SKIP() when it is false.
bool X11Available();

}  // namespace testsupport
