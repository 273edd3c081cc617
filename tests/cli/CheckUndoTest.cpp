// check with a target folder and undo, through the real morvalen-cli: what is placed, what the
// move log holds, and what a stop signal leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliProgram.h"
#include "cli/Pictures.h"
#include "platform/FileSystem.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::Exists;
using testsupport::NamesIn;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The log's lines, without their CR LF.
Lines LogLines(const std::string& path) {
  Lines lines;
  // Split drops the piece after the last separator, so the line end that closes the log does not
  // produce an empty extra line.
  for (const std::string& line : Split(ReadBytes(path), '\n')) {
    EXPECT_FALSE(line.empty() || line.back() != '\r') << line;
    // The check above does not stop the loop, so an empty line gets here too. Its size minus one
    // wraps to the largest value, which substr cuts down to the length of the string, giving an
    // empty line.
    lines.push_back(line.substr(0, line.size() - 1));
  }
  return lines;
}

// When the text is no JSON object the check fails, but the caller still gets an empty object, in
// which numbers read as 0 and arrays as empty.
QJsonObject ParseJson(const std::string& output) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(output));
  EXPECT_TRUE(document.isObject()) << output;
  return document.object();
}

// The copied program and its default move log share one folder, apart from the pictures.
// `program_` has to be declared before `cli_`, whose initializer uses its path.
class CheckUndo : public testing::Test {
 protected:
  std::string Log() const { return program_ / "MorvalenProto.txt"; }

  TempDir tree_;
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

TEST_F(CheckUndo, AFileThatCannotBePlacedIsAnErrorAndTheOthersArePlaced) {
  // 246 letters and ".jpg" make 250 bytes, within the usual limit of 255 for a name. The eight
  // bytes of a prefix such as Defekt3_ bring it to 258, so the file can be read but not placed.
  const std::string longName = std::string(246, 'n') + ".jpg";  // fits alone, not with Defekt1_
  // Copying goes first, because its pass expects no log at all and both passes share the program
  // folder.
  for (const char* option : {"--copy-to", "--move-to"}) {
    SCOPED_TRACE(option);
    TempDir target;
    // Written anew in each pass, so that both start from the same three files.
    WriteBytes(tree_ / "a.jpg", kDefective);
    WriteBytes(tree_ / "b.jpg", kDefective);
    WriteBytes(tree_ / longName, kDefective);
    WriteBytes(target / "Defekt2_b.jpg", "taken");
    const CliResult result = cli_.Run(
        {"check", option, target.Path(), tree_ / "a.jpg", tree_ / "b.jpg", tree_ / longName});
    // A file that could not be placed gives 2, which outranks the 1 for defective files found.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Split(result.out, '\n'), (Lines{tree_ / "a.jpg", tree_ / "b.jpg", tree_ / longName}));
    EXPECT_TRUE(Contains(result.err, tree_ / "b.jpg: not placed as " + target / "Defekt2_b.jpg"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, tree_ / longName + ": not placed")) << result.err;
    EXPECT_EQ(ReadBytes(target / "Defekt1_a.jpg"), kDefective);
    EXPECT_EQ(ReadBytes(target / "Defekt2_b.jpg"), "taken");
    EXPECT_EQ(ReadBytes(tree_ / "b.jpg"), kDefective);
    EXPECT_EQ(ReadBytes(tree_ / longName), kDefective);
    // Only the move that was made is in the log; a copy leaves the log alone.
    if (option == std::string("--move-to")) {
      EXPECT_EQ(LogLines(Log()), (Lines{tree_ / "a.jpg", target / "Defekt1_a.jpg"}));
    } else {
      EXPECT_FALSE(Exists(Log()));
    }
  }
}

TEST_F(CheckUndo, ACopyThatWasNeverMadeIsNotListedAsPlaced) {
  TempDir target;
  // Both files are called a.jpg and each is the first defect of its run, so both want the name
  // Defekt1_a.jpg. The text added at the end tells afterwards which of them is in the target.
  WriteBytes(tree_ / "s1/a.jpg", kDefective + "first");
  WriteBytes(tree_ / "s2/a.jpg", kDefective + "second");
  const CliResult first = cli_.Run({"check", "--json", "--copy-to", target.Path(), tree_ / "s1"});
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(ParseJson(first.out)["placed"].toArray().size(), 1);

  const CliResult second = cli_.Run({"check", "--json", "--copy-to", target.Path(), tree_ / "s2"});
  EXPECT_EQ(second.status, 2);
  const QJsonObject report = ParseJson(second.out);
  // The finding and the placing are reported apart: the file still counts as defective when its
  // copy could not be made.
  EXPECT_EQ(report["defective"].toArray().size(), 1);
  EXPECT_TRUE(report["placed"].toArray().isEmpty());
  EXPECT_TRUE(Contains(second.err, tree_ / "s2/a.jpg: not placed as " + target / "Defekt1_a.jpg"))
      << second.err;
  EXPECT_EQ(ReadBytes(target / "Defekt1_a.jpg"), kDefective + "first");
  EXPECT_FALSE(Exists(Log()));
}

TEST_F(CheckUndo, RelativePathsGoIntoTheLogMadeAbsoluteSoAnUndoFromElsewhereWorks) {
  WriteBytes(tree_ / "work/src/a.jpg", kDefective);
  testsupport::MakeFolders(tree_ / "work/dst");
  const CliResult moved = cli_.Run({"check", "--move-to", "dst", "src"}, tree_ / "work");
  EXPECT_EQ(moved.status, 1) << moved.err;
  EXPECT_EQ(LogLines(Log()), (Lines{tree_ / "work/src/a.jpg", tree_ / "work/dst/Defekt1_a.jpg"}));
  // Started one level above the folder of the first run. A log holding "src/a.jpg" as typed would
  // lead to src below tree_, which does not exist there.
  const CliResult undone = cli_.Run({"undo"}, tree_.Path());
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(ReadBytes(tree_ / "work/src/a.jpg"), kDefective);
  EXPECT_TRUE(NamesIn(tree_ / "work/dst/").empty());
}

TEST_F(CheckUndo, AMoveRunWhoseLogCannotBeCreatedMovesNothing) {
  TempDir target;
  WriteBytes(tree_ / "a.jpg", kDefective);
  // The folder `missing` does not exist, so opening the log fails. That has to happen before the
  // first move, or a file would have moved without a record to undo it.
  const CliResult result = cli_.Run(
      {"check", "--move-to", target.Path(), "--log", tree_ / "missing/log.txt", tree_ / "a.jpg"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.err, "The move log cannot be created")) << result.err;
  EXPECT_EQ(ReadBytes(tree_ / "a.jpg"), kDefective);
  EXPECT_TRUE(NamesIn(target.Path()).empty());
}

TEST_F(CheckUndo, UndoMovesBackOnlyWhatADefectRunPlacedAndNamesEveryPairItLeaves) {
  WriteBytes(tree_ / "docs/renamed.odt", "thesis");
  WriteBytes(tree_ / "pics/x.jpg", "picture");
  WriteBytes(tree_ / "dst/Defekt1_good.jpg", kDefective);
  testsupport::MakeFolders(tree_ / "dst/Defekt2_.config");
  // Five pairs, each the old path and then the new one: a rename with relative paths, the same
  // with absolute paths, a real defect move, a folder that merely has a Defekt name, and a pair
  // whose old path is a lone CR. Only the third may be moved back, which gives one moved and four
  // skipped.
  WriteBytes(Log(), "docs/thesis.odt\r\ndocs/renamed.odt\r\n" + tree_ / "docs/thesis.odt" + "\r\n" +
                        tree_ / "docs/renamed.odt" + "\r\n" + tree_ / "src/good.jpg" + "\r\n" +
                        tree_ / "dst/Defekt1_good.jpg" + "\r\n" + tree_ / ".config" + "\r\n" +
                        tree_ / "dst/Defekt2_.config" + "\r\n" + "\r\r\n" + tree_ / "pics/x.jpg" +
                        "\r\n");
  testsupport::MakeFolders(tree_ / "src");
  // The relative pair would resolve against this folder, so it also has to stay empty.
  TempDir elsewhere;
  const CliResult undone = cli_.Run({"undo", "--json"}, elsewhere.Path());
  EXPECT_EQ(undone.status, 2);
  EXPECT_EQ(ReadBytes(tree_ / "src/good.jpg"), kDefective);
  EXPECT_EQ(ReadBytes(tree_ / "docs/renamed.odt"), "thesis");
  EXPECT_EQ(ReadBytes(tree_ / "pics/x.jpg"), "picture");
  EXPECT_TRUE(platform::IsFolder(tree_ / "dst/Defekt2_.config"));
  EXPECT_TRUE(NamesIn(elsewhere.Path()).empty());
  for (const std::string& left :
       {std::string("docs/renamed.odt not moved back to docs/thesis.odt"),
        tree_ / "docs/renamed.odt not moved back to " + tree_ / "docs/thesis.odt",
        tree_ / "dst/Defekt2_.config not moved back", tree_ / "pics/x.jpg not moved back to \r"})
    EXPECT_TRUE(Contains(undone.err, left)) << left << "\n" << undone.err;
  const QJsonObject report = ParseJson(undone.out);
  EXPECT_EQ(report["moved_back"].toInt(), 1);
  EXPECT_EQ(report["skipped"].toArray().size(), 4);
}

TEST_F(CheckUndo, AStopSignalEndsTheMoveRunWithEveryMoveInTheLogAndUndoBringsAllBack) {
  // Enough files that the signal arrives while moves are still to be made; the two bounds on
  // `moved` below check that it did.
  constexpr int kFiles = 3000;
  // The expected statuses are 128 plus the signal number: 128 + 2 for SIGINT and 128 + 15 for
  // SIGTERM.
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    TempDir source;
    TempDir target;
    TempDir capture;
    for (int i = 0; i < kFiles; ++i)
      WriteBytes(source / ("f" + std::to_string(i) + ".jpg"), kDefective);
    BackgroundCli run(cli_, {"check", "--no-progress", "--move-to", target.Path(), source.Path()},
                      capture / "stderr");
    // Waits for the first file in the target, so that there is something to undo. Asking Running()
    // as well ends the loop if the program exits early.
    while (run.Running() && NamesIn(target.Path()).empty())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Running() collects the child once it has ended, and its number may then go to another
    // process, so the signal is sent only while the child is still there.
    if (run.Running()) kill(run.Pid(), signal);
    EXPECT_EQ(run.Wait(), status);
    const std::string err = ReadBytes(capture / "stderr");
    EXPECT_TRUE(Contains(
        err, std::string("stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + " after "))
        << err;

    const Lines moved = NamesIn(target.Path());
    EXPECT_GT(moved.size(), 0u);
    EXPECT_LT(moved.size(), static_cast<std::size_t>(kFiles));
    const Lines log = LogLines(Log());
    // Two lines for each move. The second pass uses the same program folder, so the count also
    // shows that no lines of the first run are left in the log.
    ASSERT_EQ(log.size(), 2 * moved.size());
    std::set<std::string> logged;
    // The odd lines hold the new paths; the even ones hold the old.
    for (std::size_t i = 1; i < log.size(); i += 2) logged.insert(log[i]);
    for (const auto& name : moved) EXPECT_EQ(logged.count(target / name), 1u) << name;

    const CliResult undone = cli_.Run({"undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(NamesIn(source.Path()).size(), static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(NamesIn(target.Path()).empty());
  }
}

}  // namespace
}  // namespace clitest
