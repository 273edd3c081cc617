// Test entry for form tests: one application object for the whole program, offscreen, in a
// temporary home folder, so that no form test lists or trashes anything of the user's.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/TrashHome.h"
#include "ui/Pictures.h"

int main(int argc, char** argv) {
  testsupport::TrashHome::Get();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The program's own pictures, as the program shows them, and no icon theme of the machine.
  ui::UseOwnPictures();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
