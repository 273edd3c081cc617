// check --decode through the real morvalen-cli: the reason of each damaged file in every output
// form, the summary, the exit status and a move run that moves only the damaged files.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "support/DamagedPictures.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::NamesIn;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Runs check --decode on five files made fresh for each test, four of them from one camera picture
// and one holding plain text. Check puts the command in front of the options and the five paths
// behind them, so the tests differ only in the options. In every output form the overwritten and
// the cut picture count as damaged, the motion photo is sound, and the text file is set apart as
// not JPEG without raising the exit status.
class DecodeCheck : public testing::Test {
 protected:
  void SetUp() override {
    const std::string camera = testsupport::CameraPicture();
    WriteBytes(tree_ / "a_sound.jpg", camera);
    WriteBytes(tree_ / "b_block.jpg", testsupport::MiddleOverwritten(camera));
    WriteBytes(tree_ / "c_motion.jpg", testsupport::MotionPhoto(camera));
    // The first half keeps the start of the picture and loses its end, which gives a reason other
    // than the overwritten middle of b_block.jpg.
    WriteBytes(tree_ / "d_cut.jpg", camera.substr(0, camera.size() / 2));
    WriteBytes(tree_ / "e_text.jpg", "a text file named as a picture");
  }
  std::string Path(const std::string& name) const { return tree_ / name; }
  // The files named one by one, so that their order is the names' order.
  std::vector<std::string> Check(std::vector<std::string> options) const {
    for (const char* name :
         {"a_sound.jpg", "b_block.jpg", "c_motion.jpg", "d_cut.jpg", "e_text.jpg"})
      options.push_back(Path(name));
    // Inserted at the front after the paths were appended, so {"-m"} becomes check --decode -m
    // followed by the five paths.
    options.insert(options.begin(), {"check", "--decode"});
    return options;
  }

  TempDir tree_;
  // Must stay above cli_, whose initializer reads its path; members are initialized in the order
  // of their declaration.
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

TEST_F(DecodeCheck, PrintsEachDamagedFileWithItsReasonAndEndsWithOne) {
  const CliResult lines = cli_.Run(Check({"-m"}));
  EXPECT_EQ(lines.status, 1) << lines.err;
  // Without -v only damaged files get a line. The summary of -m counts the text file among the 5
  // checked, but not among the 2 damaged.
  EXPECT_EQ(Split(lines.out, '\n'),
            (Lines{Path("b_block.jpg") + "\tcorrupt picture data",
                   Path("d_cut.jpg") + "\tpremature end of the picture data",
                   "5 files checked, 2 damaged, 1 not JPEG files"}));

  // -v lists the sound and the non-JPEG files too. The state words stay the same under --lang de;
  // only the reasons are translated.
  const CliResult german = cli_.Run(Check({"-v", "--lang", "de"}));
  EXPECT_EQ(Split(german.out, '\n'),
            (Lines{"ok\t" + Path("a_sound.jpg"),
                   "damaged\t" + Path("b_block.jpg") +
                       "\tbesch\xC3\xA4"
                       "digte Bilddaten",
                   "ok\t" + Path("c_motion.jpg"),
                   "damaged\t" + Path("d_cut.jpg") + "\tvorzeitiges Ende der Bilddaten",
                   "not-jpeg\t" + Path("e_text.jpg")}));

  const CliResult names = cli_.Run(Check({"-0"}));
  EXPECT_EQ(Split(names.out, '\0'), (Lines{Path("b_block.jpg"), Path("d_cut.jpg")}));

  const CliResult sound = cli_.Run({"check", "--decode", Path("a_sound.jpg"), Path("e_text.jpg")});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out, "");
}

TEST_F(DecodeCheck, TellsTheReasonsInJson) {
  const CliResult result = cli_.Run(Check({"--json"}));
  EXPECT_EQ(result.status, 1) << result.err;
  const QJsonObject document =
      QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
  const QJsonArray damaged = document["damaged"].toArray();
  // Stops the test here if the count is wrong, since the lines below index both entries.
  ASSERT_EQ(damaged.size(), 2) << result.out;
  const QJsonObject block = damaged[0].toObject();
  EXPECT_EQ(block["path"].toString().toStdString(), Path("b_block.jpg"));
  EXPECT_EQ(block["state"].toString().toStdString(), "damaged");
  EXPECT_EQ(block["reason"].toString().toStdString(), "corrupt picture data");
  EXPECT_EQ(damaged[1].toObject()["message"].toString().toStdString(),
            "Premature end of JPEG file");
  EXPECT_EQ(document["not_jpeg"].toArray().size(), 1);
  EXPECT_EQ(document["tested"].toInt(), 5);
}

TEST_F(DecodeCheck, MovesOnlyTheDamagedFilesAndTheUndoBringsThemBack) {
  TempDir target;
  const CliResult moved = cli_.Run(Check({"--move-to", target.Path()}));
  EXPECT_EQ(moved.status, 1) << moved.err;
  // The moved files are numbered from 1 in the order of the arguments, with the old name kept
  // behind the number.
  EXPECT_EQ(NamesIn(target.Path()), (Lines{"Defekt1_b_block.jpg", "Defekt2_d_cut.jpg"}));
  EXPECT_EQ(NamesIn(tree_.Path()), (Lines{"a_sound.jpg", "c_motion.jpg", "e_text.jpg"}));
  EXPECT_EQ(cli_.Run({"undo"}).status, 0);
  EXPECT_EQ(NamesIn(tree_.Path()).size(), 5u);
}

}  // namespace
}  // namespace clitest
