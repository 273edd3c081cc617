// The main window over a test's own program folder, and its controls by object name.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "app/Haupt.h"
#include "support/TempDir.h"

namespace testsupport {

// Starts the program over the folder, as if the program file lay there, and builds what the
// window builds after its first frame, so that every page and dialog is there.
std::unique_ptr<app::TFormHaupt> StartMainWindow(const TempDir& programDir);

// Waits out the window's event clock, so that a run lets the window process its events again
// before its next file. A step run from within a run's event processing calls it to see the
// run's every file.
void PassEventInterval();

// The child of that name and type; a missing one fails the test.
template <typename T>
T* Child(const QObject& root, const char* name) {
  T* child = root.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

}  // namespace testsupport
