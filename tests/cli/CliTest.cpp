/*
 * Runs the command line program over small picture trees and compares its status, its output and
 * the files it leaves with what the engines give for the same input. Cases that need the real
 * program start it through CliProgram; others call cli::RunCli or cli::TrashCopies directly, to
 * look at the files while records are written or to put in a trash of their own. CliTest holds the
 * tree and the program folder, and the fixtures derived from it add the files or helpers for one
 * command. Statuses are 0 for no findings, 1 for findings, 2 for an error and 128 plus the signal
 * for a stopped run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/WorkList.h"
#include "cli/Cli.h"
#include "cli/CliProgram.h"
#include "cli/Pictures.h"
#include "cli/StopFlag.h"
#include "cli/Trash.h"
#include "defects/EndOfImage.h"
#include "duplicates/DuplicateSearch.h"
#include "platform/FileSystem.h"
#include "reduce/SegmentBytes.h"
#include "reduce/SegmentRemoval.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// A JSON text as the program writes names: \udc80..\udcff stand for bytes that are not UTF-8.
std::string NameBytes(const QString& text) {
  // Ordinary text gathers in `run` and is converted in one piece as soon as an escaped byte
  // follows, so both surrogates of a pair reach toUtf8 together.
  std::string bytes;
  QString run;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // A unit in this range stands for a byte only when it is alone. After a high surrogate it is
    // the second half of an ordinary character: U+1F480 is written as D83D DC80 and must stay
    // whole.
    const bool escapedByte =
        unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
    if (!escapedByte) {
      run += text[i];
      continue;
    }
    // The text before the byte has to be written out first, or the byte would end up ahead of it.
    bytes += run.toUtf8().toStdString();
    run.clear();
    // 0xDCFF minus 0xDC00 gives back the byte 0xFF.
    bytes += static_cast<char>(unit - 0xDC00);
  }
  return bytes + run.toUtf8().toStdString();
}

QJsonObject ParseJson(const std::string& output) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(output), &error);
  // Only records the failure. The caller goes on with an empty object, so later comparisons may
  // fail as well.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << output;
  return document.object();
}

Lines Names(const QJsonArray& array) {
  Lines names;
  for (const auto& value : array) names.push_back(NameBytes(value.toString()));
  return names;
}

class CliTest : public ::testing::Test {
 protected:
  // P("") is the tree itself with a slash at the end, the form in which the tests pass the whole
  // tree.
  std::string P(const std::string& relative) const { return tree_ / relative; }
  void Write(const std::string& relative, const std::string& bytes) const {
    WriteBytes(P(relative), bytes);
  }
  CliResult Run(const Lines& arguments) const { return cli_.Run(arguments); }

  // What the window's engines find defective in the tree, in their order.
  Lines EngineDefects(const std::string& folder) const {
    // Works in the test process on the same files, so the expected list follows the tree walk and
    // not a fixed order written down here.
    Lines files, defective;
    app::CollectJpegTree(folder, files);
    for (const auto& file : files)
      if (defects::TestEndOfImage(file)) defective.push_back(file);
    return defective;
  }

  // The result lines of the window's duplicate search over the tree.
  Lines EngineDuplicates(const std::string& folder) const {
    Lines lines;
    duplicates::DuplicateSearchHooks hooks;
    // The search hands over its result line by line; an empty line closes each set, and the line
    // format is kept as it comes.
    hooks.appendResult = [&lines](const std::string& line) { lines.push_back(line); };
    duplicates::SearchDuplicates(folder, hooks, 0);
    return lines;
  }

  TempDir tree_;
  // Kept apart from the tree, so the copied program, its log and its settings never turn up among
  // the files under test.
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

// ---- check ---------------------------------------------------------------------------------

class CheckTest : public CliTest {
 protected:
  // A recursive run tests five files: a.jpg, b.jpg, c.jpeg, sub/d.JPG and sub/intact.jpeg, three
  // of them defective. The defective files in .hidden, behind the .png name and behind the link
  // are there to show up if the walk takes too much.
  CheckTest() {
    Write("a.jpg", kIntact);
    Write("b.jpg", kDefective);
    Write("c.jpeg", kDefective);
    Write("sub/d.JPG", kDefective);
    Write("sub/intact.jpeg", kIntact);
    Write(".hidden/e.jpg", kDefective);
    Write("sub/f.png", kDefective);
    symlink(P("b.jpg").c_str(), P("link.jpg").c_str());
  }
};

TEST_F(CheckTest, ExitStatusAndDefectiveFilesForEachKindOfPath) {
  struct Case {
    std::string description;
    Lines arguments;
    int status;
    Lines out;            // exact lines on standard output
    std::string inError;  // part of the message on standard error, empty: none at all
  };
  // In the overlapping case sub and b.jpg are already part of the tree, and the expected list is
  // that of the tree alone, so each file is reported once. A link named on the command line is
  // refused with an error and not silently passed over.
  const std::vector<Case> cases{
      {"tree", {"check", "-r", P("")}, 1, EngineDefects(P("")), ""},
      {"own files only", {"check", P("")}, 1, {P("b.jpg"), P("c.jpeg")}, ""},
      {"intact file", {"check", P("a.jpg")}, 0, {}, ""},
      {"file taken whatever its name", {"check", P("sub/f.png")}, 1, {P("sub/f.png")}, ""},
      {"overlapping paths",
       {"check", "-r", P(""), P("sub"), P("b.jpg")},
       1,
       EngineDefects(P("")),
       ""},
      {"missing path", {"check", P("a.jpg"), P("gone.jpg")}, 2, {}, P("gone.jpg")},
      {"link", {"check", P("link.jpg")}, 2, {}, "symbolic link"},
      {"unknown option", {"check", "--fast", P("")}, 2, {}, "--fast"},
      {"option of another command", {"check", "--trash-copies", P("")}, 2, {}, "--trash"},
      {"no path", {"check", "-r"}, 2, {}, "no path"},
      {"no command", {P("")}, 2, {}, "unknown command"},
  };
  // Ties the engine's own answer to fixed names. Without this, program and engine could both find
  // nothing and the comparisons below would still hold.
  ASSERT_EQ(EngineDefects(P("")), (Lines{P("b.jpg"), P("sub/d.JPG"), P("c.jpeg")}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    const CliResult result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(Split(result.out, '\n'), c.out);
    if (c.inError.empty()) {
      // A run without errors has to leave standard error quite empty, progress lines included.
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.inError), std::string::npos) << result.err;
    }
  }
}

TEST_F(CheckTest, NulSeparatedAndJsonOutputReadBack) {
  const CliResult nul = Run({"check", "-r", "-0", P("")});
  EXPECT_EQ(nul.status, 1);
  // The names are compared as bytes in the order of the walk, so the separator may change but
  // neither the names nor their order.
  EXPECT_EQ(Split(nul.out, '\0'), EngineDefects(P("")));

  const CliResult json = Run({"check", "-r", "--json", P("")});
  EXPECT_EQ(json.status, 1);
  const QJsonObject document = ParseJson(json.out);
  EXPECT_EQ(document["tested"].toInt(), 5);
  EXPECT_EQ(Names(document["defective"].toArray()), EngineDefects(P("")));
}

TEST_F(CheckTest, MoveWritesTheMoveLogInTheProgramFolderAndUndoMovesBack) {
  TempDir target;
  const CliResult moved = Run({"check", "-r", "--move-to", target.Path(), P("")});
  EXPECT_EQ(moved.status, 1);
  // Five files give a pad width of 1; the numbers follow the order of the tree walk.
  const Lines placed{target / "Defekt1_b.jpg", target / "Defekt2_d.JPG", target / "Defekt3_c.jpeg"};
  for (const auto& file : placed) EXPECT_EQ(ReadBytes(file), kDefective) << file;
  EXPECT_FALSE(Exists(P("b.jpg")));
  const std::string log = cli_.ProgramFolder() + "MorvalenProto.txt";
  // For each move the log holds the old path and then the new one, each ended by CR LF, in the
  // order of the moves.
  EXPECT_EQ(ReadBytes(log), P("b.jpg") + "\r\n" + placed[0] + "\r\n" + P("sub/d.JPG") + "\r\n" +
                                placed[1] + "\r\n" + P("c.jpeg") + "\r\n" + placed[2] + "\r\n");
  // LetzteAktion reads 1 after a move run and 0 once the undo has brought the files back.
  EXPECT_NE(ReadBytes(cli_.ProgramFolder() + "Morvalen.ini").find("LetzteAktion=1"),
            std::string::npos);

  const CliResult undone = Run({"undo"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(ReadBytes(P("b.jpg")), kDefective);
  EXPECT_EQ(ReadBytes(P("sub/d.JPG")), kDefective);
  EXPECT_FALSE(Exists(placed[2]));
  EXPECT_NE(ReadBytes(cli_.ProgramFolder() + "Morvalen.ini").find("LetzteAktion=0"),
            std::string::npos);
}

TEST_F(CheckTest, MoveWithItsOwnLogLeavesTheDefaultLogAlone) {
  TempDir target;
  // The log lies in the target folder itself, beside the moved file, and must not disturb the run
  // or the undo.
  const std::string log = target / "moves.txt";
  EXPECT_EQ(Run({"check", "--move-to", target.Path(), "--log", log, P("b.jpg")}).status, 1);
  EXPECT_EQ(ReadBytes(log), P("b.jpg") + "\r\n" + (target / "Defekt1_b.jpg") + "\r\n");
  EXPECT_FALSE(Exists(cli_.ProgramFolder() + "MorvalenProto.txt"));
  // The undo gets the same --log, since this run wrote nothing to the default place.
  EXPECT_EQ(Run({"undo", "--log", log}).status, 0);
  EXPECT_TRUE(Exists(P("b.jpg")));
  // A log that does not exist is an error, not an undo with nothing to do.
  EXPECT_EQ(Run({"undo", "--log", target / "none.txt"}).status, 2);
}

TEST_F(CheckTest, CopyKeepsTheOriginalsAndNeverOverwrites) {
  TempDir target;
  WriteBytes(target / "Defekt1_b.jpg", "taken");
  const CliResult copied = Run({"check", "--copy-to", target.Path(), P("b.jpg"), P("c.jpeg")});
  EXPECT_EQ(copied.status, 2);  // b.jpg was not placed
  EXPECT_NE(copied.err.find(P("b.jpg") + ": not placed"), std::string::npos) << copied.err;
  EXPECT_EQ(Split(copied.out, '\n'), (Lines{P("b.jpg"), P("c.jpeg")}));
  EXPECT_EQ(ReadBytes(target / "Defekt1_b.jpg"), "taken");
  // c.jpeg gets number 2 although b.jpg could not be placed: a number belongs to the defective
  // file and is not given to the next one when placing fails.
  EXPECT_EQ(ReadBytes(target / "Defekt2_c.jpeg"), kDefective);
  EXPECT_TRUE(Exists(P("b.jpg")));
  EXPECT_FALSE(Exists(cli_.ProgramFolder() + "MorvalenProto.txt"));
}

TEST_F(CheckTest, MissingTargetFolderStopsBeforeAnyFileMoves) {
  const CliResult result = Run({"check", "--move-to", P("nowhere"), P("b.jpg")});
  EXPECT_EQ(result.status, 2);
  // The message has to name the folder, not the picture.
  EXPECT_NE(result.err.find(P("nowhere")), std::string::npos);
  EXPECT_TRUE(Exists(P("b.jpg")));
}

TEST_F(CheckTest, MessagesInTheChosenLanguage) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"de", P("gone") + " existiert nicht."},
      {"en", P("gone") + " does not exist"},
      {"nl", P("gone") + ": Bestaat niet."},
  };
  for (const auto& [language, message] : cases) {
    const CliResult result = Run({"--lang", language, "check", P("gone")});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "morvalen-cli: " + message + "\n") << language;
  }
  // a.jpg is intact and would give 0, so the 2 can only come from the language.
  EXPECT_EQ(Run({"--lang", "fr", "check", P("a.jpg")}).status, 2);
}

// ---- names -----------------------------------------------------------------------------------

TEST_F(CliTest, OddNamesPassByteForByte) {
  // Covers a line break, bytes that are not valid UTF-8, a leading dash, a tab, and the quote and
  // backslash that JSON has to escape. The blank after \xfe also ends that escape, which would
  // otherwise take in hex digits that follow it.
  const Lines names{"with space.jpg", "line\nbreak.jpg", "bad\xff\xfe utf8.jpg",
                    "-dash.jpg",      "tab\there.jpg",   "quote\"back\\slash.jpg"};
  for (const auto& name : names) Write(name, kDefective);
  // The "--" ends the options, so -dash.jpg is taken as a path. The output option sits at index 1,
  // where the JSON run below replaces it.
  Lines arguments{"check", "-0", "--"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  // Started inside the tree with relative names, so the names have to come back exactly as they
  // were given, without a folder in front.
  const CliResult nul = cli_.Run(arguments, tree_.Path());
  EXPECT_EQ(nul.status, 1) << nul.err;
  EXPECT_EQ(Split(nul.out, '\0'), names);

  arguments[1] = "--json";
  const CliResult json = cli_.Run(arguments, tree_.Path());
  EXPECT_EQ(Names(ParseJson(json.out)["defective"].toArray()), names);

  // Without the "--" the same name is read as a group of options and refused.
  const CliResult withoutSeparator = cli_.Run({"check", "-dash.jpg"}, tree_.Path());
  EXPECT_EQ(withoutSeparator.status, 2);
}

// ---- strip -----------------------------------------------------------------------------------

class StripTest : public CliTest {
 protected:
  // What the engine makes of the reducible bytes with the given operations, and what it cut.
  std::pair<std::string, std::int64_t> EngineReduced(const reduce::ReductionOperations& ops) {
    // ReduceFile changes the file in place, so each call gets a fresh twin. The counter keeps the
    // names apart, and the twins lie outside the tree so that no run under test meets them.
    const std::string twin = twins_ / ("twin" + std::to_string(++twinCount_) + ".jpg");
    WriteBytes(twin, kReducible);
    reduce::ReductionContext context;
    context.scratchFilePath = twins_ / "scratch";
    reduce::ReduceFile(twin, ops, context);
    // The pair holds the bytes after the cut and the number of bytes saved, which is what a result
    // line has to show.
    return {ReadBytes(twin), context.BytesSaved};
  }
  static std::string Line(std::int64_t saved, const std::string& path) {
    return std::to_string(saved) + "\t" + path;
  }

  TempDir twins_;
  int twinCount_ = 0;
};

TEST_F(StripTest, ReducesAsTheEngineDoesAndReportsEachFileAndTheTotal) {
  struct Case {
    std::string description;
    Lines options;
    reduce::ReductionOperations operations;
  };
  // The middle flag stands for the comment. With no option named all three are set, so a plain
  // strip does the full reduction.
  const std::vector<Case> cases{
      {"none named is all three", {}, {true, true, true}},
      {"comment", {"--comment"}, {false, true, false}},
      {"application and trailing", {"--app", "--trailing"}, {true, false, true}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    // Written anew for each case, since the case before has already reduced the file and a second
    // run would find less to cut.
    Write("one.jpg", kReducible);
    Write("two.jpeg", kIntact);
    const auto [reduced, saved] = EngineReduced(c.operations);
    // With nothing saved an unchanged file would pass for a reduced one, so the case stops here.
    ASSERT_GT(saved, 0);
    Lines arguments{"strip"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(P(""));
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    // A file with nothing to cut still gets its line, with 0, and the total comes last: with one
    // reducible file it equals that file's line.
    EXPECT_EQ(Split(result.out, '\n'),
              (Lines{Line(saved, P("one.jpg")), Line(0, P("two.jpeg")), Line(saved, "total")}));
    EXPECT_EQ(ReadBytes(P("one.jpg")), reduced);
    EXPECT_EQ(ReadBytes(P("two.jpeg")), kIntact);
  }
}

TEST_F(StripTest, DryRunReportsTheSameAndChangesNothing) {
  Write("one.jpg", kReducible);
  const auto [reduced, saved] = EngineReduced({true, true, true});
  const CliResult dry = Run({"strip", "--dry-run", "--json", P("one.jpg")});
  EXPECT_EQ(dry.status, 0) << dry.err;
  const QJsonObject document = ParseJson(dry.out);
  EXPECT_TRUE(document["dry_run"].toBool());
  // The dry run has to give the same number as a real reduction, although the file keeps its
  // bytes.
  EXPECT_EQ(document["total"].toInteger(), saved);
  EXPECT_EQ(NameBytes(document["files"].toArray()[0].toObject()["path"].toString()), P("one.jpg"));
  EXPECT_EQ(ReadBytes(P("one.jpg")), kReducible);
  // No ZSpeicher.mrv may remain in the program folder after a dry run either.
  EXPECT_FALSE(Exists(cli_.ProgramFolder() + "ZSpeicher.mrv"));
}

TEST_F(StripTest, CopiesAreReducedAndTheOriginalsOnlyRead) {
  TempDir target;
  Write("one.jpg", kReducible);
  Write("two.jpg", kReducible);
  WriteBytes(target / "two.jpg", "in the way");
  const auto [reduced, saved] = EngineReduced({true, true, true});
  const CliResult result = Run({"strip", "--copy-to", target.Path(), P("one.jpg"), P("two.jpg")});
  EXPECT_EQ(result.status, 2);
  // The lines name the copies, not the originals. The blocked two.jpg gets no line and adds
  // nothing, so the total is the saving of one file, not of two.
  EXPECT_EQ(Split(result.out, '\n'),
            (Lines{Line(saved, target / "one.jpg"), Line(saved, "total")}));
  EXPECT_NE(result.err.find(P("two.jpg")), std::string::npos);
  EXPECT_EQ(ReadBytes(target / "one.jpg"), reduced);
  EXPECT_EQ(ReadBytes(target / "two.jpg"), "in the way");
  EXPECT_EQ(ReadBytes(P("one.jpg")), kReducible);
}

TEST_F(StripTest, ReadOnlyFileIsReportedAndKeepsEveryByte) {
  Write("a.jpg", kReducible);
  Write("b.jpg", kReducible);
  // Set after writing, or the test itself could no longer fill the file.
  testsupport::MakeReadOnly(P("b.jpg"));
  const auto [reduced, saved] = EngineReduced({true, true, true});
  const CliResult result = Run({"strip", P("a.jpg"), P("b.jpg")});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find(P("b.jpg")), std::string::npos) << result.err;
  // The file that failed is missing from the records and from the total; the one before it is
  // reduced and counted as usual.
  EXPECT_EQ(Split(result.out, '\n'), (Lines{Line(saved, P("a.jpg")), Line(saved, "total")}));
  EXPECT_EQ(ReadBytes(P("a.jpg")), reduced);
  EXPECT_EQ(ReadBytes(P("b.jpg")), kReducible);

  const CliResult dry = Run({"strip", "--dry-run", P("b.jpg")});
  // The dry run fails for this file as well, so it does not promise a saving that the real run
  // could not make.
  EXPECT_EQ(dry.status, 2);
  EXPECT_EQ(dry.err, "morvalen-cli: File " + P("b.jpg") + " cannot be opened\n");
}

TEST_F(StripTest, AStopSignalEndsTheRunBetweenTwoFilesWithEveryFileWholeOldOrWholeNew) {
  constexpr int kFiles = 4000;
  // The same input bytes are used for both signals, so one engine result serves both passes.
  const auto [reduced, saved] = EngineReduced({true, true, true});
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    TempDir pictures;
    TempDir capture;
    for (int i = 0; i < kFiles; ++i)
      WriteBytes(pictures / (std::to_string(i) + ".jpg"), kReducible);
    BackgroundCli run(cli_, {"strip", "--no-progress", pictures.Path()}, capture / "stderr");
    // The first batch is committed before the signal goes.
    while (run.Running() && ReadBytes(pictures / "0.jpg") == kReducible)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The child may have ended since the loop; Running() has then already collected it and nothing
    // is signalled.
    if (run.Running()) kill(run.Pid(), signal);
    EXPECT_EQ(run.Wait(), status);
    const std::string err = ReadBytes(capture / "stderr");
    EXPECT_NE(err.find(std::string("stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")),
              std::string::npos)
        << err;
    int done = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string bytes = ReadBytes(pictures / (std::to_string(i) + ".jpg"));
      // A file caught in the middle of being written would equal neither version, so this
      // comparison finds partly written files.
      EXPECT_TRUE(bytes == reduced || bytes == kReducible) << i;
      done += bytes == reduced ? 1 : 0;
    }
    // At least one file done and at least one left: only then did the signal hit the middle of the
    // run, and only then does the check of the bytes say anything.
    EXPECT_GT(done, 0);
    EXPECT_LT(done, kFiles);
  }
}

// Each time the program flushes a record, what `look` sees of the files at that moment.
class WatchingBuffer : public std::stringbuf {
 public:
  explicit WatchingBuffer(std::function<std::string()> look) : look_(std::move(look)) {}
  const Lines& Seen() const { return seen_; }

 protected:
  // Flushing the stream calls sync, so the look is taken at the moment a record goes out. Records
  // held back until the end would show the files only in their final state.
  int sync() override {
    seen_.push_back(look_());
    return std::stringbuf::sync();
  }

 private:
  std::function<std::string()> look_;
  Lines seen_;
};

TEST_F(CliTest, RecordsAreWrittenAsTheRunGoesNotAtItsEnd) {
  constexpr int kFiles = 200;
  TempDir pictures, target;
  // Counting from 1000 gives every name four digits, so p1000 to p1199 stand in the same order by
  // name as by number.
  const auto name = [&](int i) { return pictures / ("p" + std::to_string(1000 + i) + ".jpg"); };
  struct Case {
    Lines arguments;
    std::string content;
    // What the last file of the list is like while the first record is written.
    std::function<std::string()> look;
    std::string lastFileThen;
  };
  const Case cases[] = {
      {{"check", "--move-to", target.Path()},
       kDefective,
       [&] { return std::string(Exists(name(kFiles - 1)) ? "not moved" : "moved"); },
       "not moved"},
      {{"strip"},
       kReducible,
       [&] { return std::string(ReadBytes(name(kFiles - 1)) == kReducible ? "whole" : "reduced"); },
       "whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // Written for each case, because the check run before has moved its files into the target.
    for (int i = 0; i < kFiles; ++i) WriteBytes(name(i), c.content);
    Lines arguments = c.arguments;
    arguments.push_back(pictures.Path());
    WatchingBuffer watched(c.look);
    std::ostream out(&watched);
    std::ostringstream err;
    // Called in the test process and not as a child, since only there can the buffer look at the
    // files between two records.
    cli::RunCli(arguments, out, err, program_.Path(), false);
    ASSERT_FALSE(watched.Seen().empty()) << err.str();
    // While the first record goes out the last file is still untouched; at the last flush it is
    // done. If all records came at the end, the first look would already find it moved or reduced.
    EXPECT_EQ(watched.Seen().front(), c.lastFileThen);
    EXPECT_EQ(watched.Seen().back(), c.lastFileThen == "not moved" ? "moved" : "reduced");
  }
}

// ---- dupes -----------------------------------------------------------------------------------

class DupesTest : public CliTest {
 protected:
  DupesTest() {
    Write("s1/a.jpg", "same content");
    Write("s1/b.jpeg", "same content");
    Write("s2/c.jpg", "same content");
    // d.jpg has the same twelve bytes of length as a.jpg but differs in one letter, so comparing
    // sizes is not enough to keep it out of the set.
    Write("s2/d.jpg", "sam3 content");
    Write("s2/e.jpg", "other size");
    Write("s2/f.jpg", "other size");
    Write("s1/lone.jpg", "nothing like it");
  }
  // Blocks of lines, each ended by an empty line, as both the window and the plain output give.
  static Lines Blocks(const CliResult& result) { return Split(result.out, '\n'); }
  // The engine's blocks in the command line's order: members by name, sets by their first.
  static Lines Sorted(const Lines& blocks) {
    // Starts with one open set. Each empty line sorts the open set and opens the next, so the set
    // opened by the last empty line remains empty and is dropped after the loop.
    std::vector<Lines> sets(1);
    for (const std::string& line : blocks) {
      if (!line.empty()) {
        sets.back().push_back(line);
        continue;
      }
      std::sort(sets.back().begin(), sets.back().end());
      sets.emplace_back();
    }
    sets.pop_back();
    // Vectors compare by their first differing element, and the members are already sorted, so the
    // sets end up ordered by their first name.
    std::sort(sets.begin(), sets.end());
    Lines sorted;
    for (const Lines& set : sets) {
      sorted.insert(sorted.end(), set.begin(), set.end());
      sorted.emplace_back();
    }
    return sorted;
  }
};

TEST_F(DupesTest, SetsEqualTheEngineSearchOfTheSameTree) {
  const Lines engine = EngineDuplicates(P(""));
  // Two sets: a.jpg, b.jpeg and c.jpg with their empty line make four lines, e.jpg and f.jpg with
  // theirs make three.
  ASSERT_EQ(engine.size(), 7u);
  // The second list reaches the tree through its two halves, so a set has to span several
  // arguments. The third names files that the tree already contains, and they may not appear
  // twice.
  const std::vector<Lines> argumentLists{
      {"dupes", "-r", P("")},
      {"dupes", "-r", P("s1"), P("s2")},
      {"dupes", "-r", P(""), P("s1"), P("s2/c.jpg")},
  };
  for (const auto& arguments : argumentLists) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(Blocks(result), Sorted(engine)) << arguments.size();
  }
}

TEST_F(DupesTest, NothingFoundAndErrors) {
  // Without s2 the copy c.jpg is unknown, so the set has two members, closed by an empty line.
  EXPECT_EQ(Run({"dupes", P("s1")}).out, P("s1/a.jpg") + "\n" + P("s1/b.jpeg") + "\n\n");
  const CliResult none = Run({"dupes", P("s1/lone.jpg"), P("s2/e.jpg")});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  // Three spellings of one file have to count as one. Otherwise the file would be reported as its
  // own copy, and with --trash-copies it could be thrown away.
  const CliResult sameTwice = Run({"dupes", P("s1/a.jpg"), P("s1/./a.jpg"), P("s1/a.jpg")});
  EXPECT_EQ(sameTwice.status, 0);
  EXPECT_EQ(sameTwice.out, "");
  EXPECT_EQ(Run({"dupes", "-r", P("nothing")}).status, 2);
}

TEST_F(DupesTest, NulSeparatedAndJsonSetsReadBack) {
  Write("odd/new\nline.jpg", "odd one");
  Write("odd/-\xff.jpg", "odd one");
  const CliResult nul = Run({"dupes", "-r", "-0", P("odd")});
  // Each name ends in a null byte and one more closes the set, so an empty record marks the end
  // just as an empty line does in the plain output.
  EXPECT_EQ(nul.out, P("odd/-\xff.jpg") + '\0' + P("odd/new\nline.jpg") + '\0' + '\0');
  const CliResult json = Run({"dupes", "-r", "--json", P("")});
  EXPECT_EQ(json.status, 1);
  std::vector<Lines> sets;
  for (const auto& set : ParseJson(json.out)["sets"].toArray())
    sets.push_back(Names(set.toArray()));
  // The set in odd joins the two from the fixture, and "odd" sorts before "s1", which puts it
  // first.
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0], (Lines{P("odd/-\xff.jpg"), P("odd/new\nline.jpg")}));
}

TEST_F(DupesTest, TrashCopiesMovesEveryCopyButTheBaseIntoTheTrash) {
  const CliResult result = Run({"dupes", "-r", "--trash-copies", P("s1")});
  EXPECT_EQ(result.status, 1) << result.err;
  // a.jpg is first by name and so is the base that stays; c.jpg lies outside s1 and takes no part.
  EXPECT_TRUE(Exists(P("s1/a.jpg")));
  EXPECT_FALSE(Exists(P("s1/b.jpeg")));
  EXPECT_EQ(ReadBytes(cli_.TrashFolder() + "files/b.jpeg"), "same content");
}

TEST_F(DupesTest, AStopSignalEndsTheSearchAndNothingGoesIntoTheTrash) {
  TempDir home;
  // Runs in a child process, because the signal handler, the noted stop and the changed
  // environment would otherwise stay in force for the following tests.
  const pid_t child = fork();
  if (child == 0) {
    // Set before the run, so that files wrongly trashed would go to the temporary home and not to
    // the user's own trash.
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    // Must come before the raise: without the handler SIGTERM would simply end the child.
    cli::CatchStopSignals();
    raise(SIGTERM);  // noted, as a Ctrl-C during the search would be
    std::ostringstream out, err;
    // The child reports through its exit status alone: 0 when both the returned status and the
    // whole message fit. _exit keeps it from running on into the rest of the tests.
    _exit(cli::RunCli({"dupes", "-r", "--trash-copies", "--lang", "en", P("")}, out, err,
                      cli_.ProgramFolder(), false) == 143 &&
                  err.str() == "morvalen-cli: stopped by SIGTERM; the search is incomplete\n"
              ? 0
              : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // These five are the members of the two sets, so they are the files a trash run could have
  // touched.
  for (const char* name : {"s1/a.jpg", "s1/b.jpeg", "s2/c.jpg", "s2/e.jpg", "s2/f.jpg"})
    EXPECT_TRUE(Exists(P(name))) << name;
}

TEST_F(DupesTest, TrashTakesOnlyCopiesThatAreStillIdentical) {
  Write("x/base.jpg", "twin");
  Write("x/copy.jpg", "twin");
  Write("x/changed.jpg", "twin");
  Write("x/refused.jpg", "twin");
  // A second name for the very same file: its bytes always equal the base, so only a check of the
  // file's identity can keep it.
  link(P("x/base.jpg").c_str(), P("x/hardlink.jpg").c_str());
  const std::vector<cli::DuplicateSet> sets{{P("x/base.jpg"), P("x/copy.jpg"), P("x/changed.jpg"),
                                             P("x/hardlink.jpg"), P("x/refused.jpg"),
                                             P("x/vanished.jpg")}};
  // Changed after the set was put together, and to the same length, so only a new comparison of
  // the bytes shows the difference. vanished.jpg was never written and stands for a copy deleted
  // since the search.
  Write("x/changed.jpg", "twix");
  Lines trashed;
  std::mutex trashedLock;
  const cli::TrashFunction trash = [&](const std::string& path, std::string* error) {
    if (path == P("x/refused.jpg")) {
      *error = "no trash here";
      return false;
    }
    // The lock lets the function be called from several threads at once without damaging the list.
    const std::lock_guard<std::mutex> lock(trashedLock);
    trashed.push_back(path);
    return true;
  };
  const cli::TrashOutcome outcome = cli::TrashCopies(sets, trash, 10000);
  EXPECT_EQ(trashed, (Lines{P("x/copy.jpg")}));
  EXPECT_EQ(outcome.trashed, trashed);
  // One of the five copies is trashed and four are kept, in the order of the set. The check stops
  // the test here, since the lines below index into the list.
  ASSERT_EQ(outcome.kept.size(), 4u);
  EXPECT_EQ(outcome.kept[0], P("x/changed.jpg") + ": kept, no longer equals " + P("x/base.jpg"));
  EXPECT_EQ(outcome.kept[1],
            P("x/hardlink.jpg") + ": kept, is the same file as " + P("x/base.jpg"));
  // The reason given by the trash function goes into the message unchanged.
  EXPECT_EQ(outcome.kept[2], P("x/refused.jpg") + ": kept, no trash here");
  EXPECT_EQ(outcome.kept[3],
            P("x/vanished.jpg") + ": kept, " + P("x/vanished.jpg") + " does not exist");
}

// ---- empty-dirs ------------------------------------------------------------------------------

TEST_F(CliTest, EmptyDirsListsAndRemovesOnlyEmptyFolders) {
  testsupport::MakeFolders(P("e/f/g"));
  testsupport::MakeFolders(P(".dot/empty"));
  testsupport::MakeFolders(P("kept/empty"));
  Write("kept/file.jpg", "x");
  // e/f and e hold nothing but folders that are removed themselves, so they count as empty too.
  // `kept` stays because of its file, and the empty folder in .dot is not listed because hidden
  // folders are left alone.
  const Lines removable{P("e/f/g/"), P("e/f/"), P("e/"), P("kept/empty/")};
  // Sorted before comparing, because the order among sibling folders is not part of the rule.
  auto sorted = [](Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const CliResult dry = Run({"empty-dirs", "--dry-run", P("")});
  EXPECT_EQ(dry.status, 0);
  // The dry run has to foresee that e/f and e become empty, although it removes nothing.
  EXPECT_EQ(sorted(Split(dry.out, '\n')), sorted(removable));
  EXPECT_TRUE(Exists(P("e/f/g")));

  const CliResult real = Run({"empty-dirs", "-0", P("")});
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(sorted(Split(real.out, '\0')), sorted(removable));
  for (const auto& folder : removable) EXPECT_FALSE(Exists(folder)) << folder;
  EXPECT_TRUE(Exists(P(".dot/empty")));
  EXPECT_TRUE(Exists(P("kept/file.jpg")));
  EXPECT_EQ(Run({"empty-dirs", P("kept/file.jpg")}).status, 2);
  EXPECT_EQ(Run({"empty-dirs", P("e"), P("kept")}).status, 2);
}

// ---- program -------------------------------------------------------------------------------

TEST_F(CliTest, HelpAndVersion) {
  const CliResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: morvalen-cli"), std::string::npos);
  EXPECT_NE(help.out.find("not quoted"), std::string::npos);
  EXPECT_EQ(Run({"--version"}).out, "morvalen-cli 1.22\n");
}

TEST_F(CliTest, CommandLinesThatCannotRunAreRefusedBeforeAnyFileIsTouched) {
  Write("b.jpg", kDefective);
  TempDir target;
  // Each message is only a part of the real one. "-rx" is a group whose -r is valid, so the error
  // has to name just the -x; in the --move-to case the last option stands at the end without a
  // value.
  const std::vector<std::pair<Lines, std::string>> cases{
      {{"check", "--log", target / "log", P("b.jpg")}, "--log goes with --move-to"},
      {{"check", "--copy-to", target.Path(), "--move-to", target.Path(), P("b.jpg")},
       "--copy-to and --move-to"},
      {{"check", "--json", "-0", P("b.jpg")}, "--json and -0"},
      {{"check", "--move-to", P("b.jpg"), "--move-to"}, "--move-to needs a value"},
      {{"strip", "--dry-run", "--copy-to", target.Path(), P("b.jpg")}, "--dry-run and --copy-to"},
      {{"undo", P("b.jpg")}, "undo takes no path"},
      {{"dupes", "-rx", P("")}, "'-x'"},
      {{"dupes", "--recursive=yes", P("")}, "takes no value"},
      {{"--lang=fr", "dupes", P("")}, "de, en or nl"},
  };
  for (const auto& [arguments, message] : cases) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << message;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    // Nothing on standard output: a refused command line must not look like a partial result to a
    // program reading it.
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(Exists(P("b.jpg")));
  // The counterpart of the refusals: -r and -0 may be joined in one group, and the output then
  // ends in a null byte.
  EXPECT_EQ(Run({"--lang=de", "check", "-r0", P("")}).out, P("b.jpg") + '\0');
}

// Through script(1), which gives the program a terminal as its standard error.
TEST_F(CliTest, ProgressOnlyOnATerminalAndNotWithNoProgress) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) missing";
  Write("b.jpg", kDefective);
  TempDir capture;
  auto onTerminal = [&](const std::string& options) {
    // script passes this to a shell, whose redirection sends standard output to a file and leaves
    // standard error on the terminal. What script itself prints, and the lambda returns, is
    // therefore the progress alone. The paths are not quoted, so they may not contain blanks.
    const std::string command = cli_.ProgramFolder() + "morvalen-cli check " + options + " " +
                                P("b.jpg") + " >" + (capture / "out");
    return RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"},
                      {"PATH=/usr/bin:/bin", "TERM=dumb"}, capture.Path())
        .out;
  };
  const std::string shown = onTerminal("");
  EXPECT_NE(shown.find("Files Tested: 1 / 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Search for damaged files ready."), std::string::npos) << shown;
  // The result goes to the file only, free of any progress text.
  EXPECT_EQ(ReadBytes(capture / "out"), P("b.jpg") + "\n");
  EXPECT_EQ(onTerminal("--no-progress"), "");
  // The same check with standard error going to a file: no progress, although no option turned it
  // off.
  EXPECT_EQ(Run({"check", P("b.jpg")}).err, "");
}

TEST_F(CliTest, ReadOnlyProgramFolderFallsBackToTheUsersDataFolder) {
  TempDir locked;
  // A program of its own, because its folder is locked below. The constructor copies the binary
  // into that folder, so it has to run before the chmod.
  CliProgram cli(locked.Path());
  testsupport::WriteBytes(P("b.jpg"), kDefective);
  chmod(locked.Path().c_str(), 0555);
  TempDir target;
  // Falling back is not an error: the status is the ordinary 1 for a defective file found and
  // moved.
  EXPECT_EQ(cli.Run({"check", "--move-to", target.Path(), P("b.jpg")}).status, 1);
  EXPECT_EQ(ReadBytes(cli.DataFolder() + "MorvalenProto.txt"),
            P("b.jpg") + "\r\n" + (target / "Defekt1_b.jpg") + "\r\n");
  EXPECT_FALSE(Exists(locked / "MorvalenProto.txt"));
}

}  // namespace
}  // namespace clitest
