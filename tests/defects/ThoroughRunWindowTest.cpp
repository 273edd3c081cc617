// The thorough check on the defect tab: its box, kept in the settings file, and a move run that
// moves only the damaged files, undone from the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/Haupt.h"
#include "app/IniFile.h"
#include "support/DamagedPictures.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Child;
using testsupport::NamesIn;
using testsupport::TempDir;
using testsupport::WriteBytes;
using Lines = std::vector<std::string>;

QCheckBox* Box(const app::TFormHaupt& form) { return Child<QCheckBox>(form, "CheckBox_DDS02"); }

TEST(ThoroughCheckBox, IsOffAtFirstAndKeptInTheSettingsFile) {
  TempDir program;
  {
    // The inner scope destroys this window before the settings file is edited and a second window
    // starts from the same folder.
    const auto form = testsupport::StartMainWindow(program);
    EXPECT_FALSE(Box(*form)->isChecked());
    EXPECT_EQ(Box(*form)->text(),
              "gr\xC3\xBCndlich pr\xC3\xBC"
              "fen (Bilddaten dekodieren)");
    Box(*form)->click();
    // Read while the window is still open, so the click itself must have saved the value. The
    // default is the opposite of what is expected, here and in the last check, so a missing key
    // fails the test.
    EXPECT_TRUE(
        app::IniFile(program / "Morvalen.ini").ReadBool("Optionen", "GruendlichPruefen", false));
  }
  // The changed language shows that the second window takes its caption, Dutch this time, as well
  // as the tick from the file.
  app::IniFile(program / "Morvalen.ini").WriteInteger("Optionen", "Sprache", 20000);
  const auto form = testsupport::StartMainWindow(program);
  EXPECT_TRUE(Box(*form)->isChecked());
  EXPECT_EQ(Box(*form)->text(), "grondig controleren (beeldgegevens decoderen)");
  Box(*form)->click();
  EXPECT_FALSE(
      app::IniFile(program / "Morvalen.ini").ReadBool("Optionen", "GruendlichPruefen", true));
}

TEST(ThoroughCheckBox, AMoveRunMovesOnlyTheDamagedFilesAndIsUndone) {
  TempDir program;
  TempDir pictures;
  const std::string camera = testsupport::CameraPicture();
  WriteBytes(pictures / "block.jpg", testsupport::MiddleOverwritten(camera));
  WriteBytes(pictures / "motion.jpg", testsupport::MotionPhoto(camera));
  WriteBytes(pictures / "sound.jpg", camera);
  WriteBytes(pictures / "text.jpg", "a text file named as a picture");
  WriteBytes(pictures / "zeroed.jpg", testsupport::ZeroedTail(camera));
  const auto form = testsupport::StartMainWindow(program);
  ASSERT_TRUE(form->DirectoryListBox1()->SetDirectory(pictures.Path()));
  Child<QCheckBox>(*form, "CheckBox_DDS01")->setChecked(true);
  Child<QRadioButton>(*form, "RadioGroup_DDS01_Item1")->setChecked(true);
  // One click switches the check on because a fresh program folder starts with the box off.
  Box(*form)->click();
  {
    // The answerer must exist before the click: the closing message appears during click(), and
    // its text is compared as soon as that returns.
    testsupport::DialogAnswerer answerer({"OK"});
    Child<QPushButton>(*form, "BitBtn_DDS01")->click();
    EXPECT_EQ(answerer.Texts(), QStringList{"Die Suche nach defekten Dateien ist beendet."});
  }
  // The running numbers follow the folder's listing order; the names after them tell the files.
  Lines moved;
  // Defekt1_block.jpg becomes block.jpg. Only the part up to the first underscore is dropped, and
  // a name without one is kept whole, as npos + 1 is 0.
  for (const std::string& name : NamesIn(program / "Defekt"))
    moved.push_back(name.substr(name.find('_') + 1));
  std::sort(moved.begin(), moved.end());
  // This result tells the two tests apart: the end-of-image test would have taken motion.jpg and
  // left block.jpg and zeroed.jpg behind.
  EXPECT_EQ(moved, (Lines{"block.jpg", "zeroed.jpg"}));
  EXPECT_EQ(NamesIn(pictures.Path()), (Lines{"motion.jpg", "sound.jpg", "text.jpg"}));
  // Asserted first because trigger() does nothing on a disabled action, and the comparison below
  // would then fail without showing why.
  ASSERT_TRUE(form->MenuEntry("HMenu_RV")->isEnabled());
  form->MenuEntry("HMenu_RV")->trigger();
  EXPECT_EQ(NamesIn(pictures.Path()),
            (Lines{"block.jpg", "motion.jpg", "sound.jpg", "text.jpg", "zeroed.jpg"}));
  EXPECT_TRUE(NamesIn(program / "Defekt").empty());
}

}  // namespace
