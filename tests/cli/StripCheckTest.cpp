// strip going on past the files it cannot replace, keeping times and telling a dry run apart;
// check's -v and -m; each command's own help.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliProgram.h"
#include "cli/Pictures.h"
#include "reduce/SegmentBytes.h"
#include "reduce/SegmentRemoval.h"
#include "support/CaseName.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// 2001-09-09, far from any time a test runs at.
constexpr time_t kOldSeconds = 1000000000;

bool SetOldTimes(const std::string& path) {
  // The first entry is the access time, the second the modification time. They differ in seconds
  // and nanoseconds, so swapped times or times cut to whole seconds are noticed.
  const struct timespec times[2] = {{kOldSeconds, 111}, {kOldSeconds + 5, 222}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

struct Times {
  struct timespec access, modified;
};

Times TimesOf(const std::string& path) {
  // Zeroed first, so a failed lstat yields defined times; EXPECT is used because ASSERT cannot
  // leave a function that returns a value.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_atim, st.st_mtim};
}

bool Same(const struct timespec& a, const struct timespec& b) {
  // Nanoseconds count too: keeping only the whole seconds is not enough for --preserve.
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class StripCheckTest : public ::testing::Test {
 protected:
  std::string P(const std::string& relative) const { return tree_ / relative; }
  void Write(const std::string& relative, const std::string& bytes) const {
    WriteBytes(P(relative), bytes);
  }
  CliResult Run(const Lines& arguments) const { return cli_.Run(arguments); }

  // What the engine makes of the reducible bytes, and what it cut.
  std::pair<std::string, std::int64_t> EngineReduced() const {
    // Runs the reduction library directly on a twin of the bytes, so the tests compare the program
    // with the engine and need no fixed sizes. The three switches are all on, to match the
    // application segment, the comment and the appended bytes in kReducible. ReduceFile changes
    // the twin in place; the bytes and the savings may only be read after it.
    const std::string twin = twins_ / "twin.jpg";
    WriteBytes(twin, kReducible);
    reduce::ReductionContext context;
    context.scratchFilePath = twins_ / "scratch";
    reduce::ReduceFile(twin, {true, true, true}, context);
    return {ReadBytes(twin), context.BytesSaved};
  }
  static std::string Line(std::int64_t saved, const std::string& path) {
    // Also builds the closing sum, with "total" in place of the path.
    return std::to_string(saved) + "\t" + path;
  }

  // The files the program works on; twins_ keeps the engine's twin and scratch file apart from
  // them.
  TempDir tree_;
  TempDir twins_;
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

// ---- strip: a file that cannot be replaced --------------------------------------------------

// Makes a file that the run cannot replace; false when this system cannot make it so.
using Blocker = std::function<bool(const std::string& path)>;

// Setting the flag needs privileges and a file system that supports it. False means the case
// cannot be made here, and the test then skips it.
bool Immutable(const std::string& path) {
  return std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
}

// An immutable file can be neither given a new mode nor deleted, so the flag has to go before the
// chmod and before the temporary folder is cleared. For the case without write bits this changes
// nothing.
void Release(const std::string& path) {
  std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
}

TEST_F(StripCheckTest, AFileThatCannotBeReplacedIsReportedAndTheOthersAreDoneInRealAndDryRuns) {
  struct Case {
    std::string description;
    Blocker block;
  };
  // The first case can be made anywhere and so returns true; the second hands on whether chattr
  // succeeded.
  const std::vector<Case> cases{
      {"no write bits",
       [](const std::string& path) {
         testsupport::MakeReadOnly(path);
         return true;
       }},
      {"immutable (chattr +i)", Immutable},
  };
  const auto [reduced, saved] = EngineReduced();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    // All three are written anew in each round, because the real run of the round before reduced
    // a.jpg and c.jpg.
    for (const std::string name : {"a.jpg", "b.jpg", "c.jpg"}) Write(name, kReducible);
    if (!c.block(P("b.jpg"))) {
      std::cout << "skipped: " << c.description << " cannot be made on this file system\n";
      continue;
    }
    // The blocked file has no line and adds nothing to the sum: two files at `saved` bytes each
    // give 2 * saved.
    const Lines expected{Line(saved, P("a.jpg")), Line(saved, P("c.jpg")),
                         Line(2 * saved, "total")};
    // The blocked file stands in the middle, so the line for c.jpg proves that the run went on
    // after the failure.
    const Lines files{P("a.jpg"), P("b.jpg"), P("c.jpg")};
    Lines dryArguments{"strip", "--dry-run"}, realArguments{"strip"};
    dryArguments.insert(dryArguments.end(), files.begin(), files.end());
    realArguments.insert(realArguments.end(), files.begin(), files.end());
    // One text for both runs: a dry run has to find the obstacle as well, though it would not
    // write.
    const std::string error = "morvalen-cli: File " + P("b.jpg") + " cannot be opened\n";

    const CliResult dry = Run(dryArguments);
    EXPECT_EQ(dry.status, 2);
    EXPECT_EQ(dry.err, error);
    EXPECT_EQ(Split(dry.out, '\n'), expected);
    // The dry run must leave the files alone, also because the real run below starts from them and
    // is held to the same savings.
    EXPECT_EQ(ReadBytes(P("a.jpg")), kReducible);

    const CliResult real = Run(realArguments);
    EXPECT_EQ(real.status, 2);
    EXPECT_EQ(real.err, error);
    EXPECT_EQ(Split(real.out, '\n'), expected);
    // Byte for byte what the engine made of the twin, while the blocked file keeps its old
    // contents.
    EXPECT_EQ(ReadBytes(P("a.jpg")), reduced);
    EXPECT_EQ(ReadBytes(P("b.jpg")), kReducible);
    EXPECT_EQ(ReadBytes(P("c.jpg")), reduced);
    // Undone in this order, since the mode of an immutable file cannot be changed.
    Release(P("b.jpg"));
    ::chmod(P("b.jpg").c_str(), 0644);
  }
}

// ---- strip: times ---------------------------------------------------------------------------

TEST_F(StripCheckTest, PreserveKeepsTheTimesOfEachChangedFileOrCopy) {
  struct Case {
    std::string description;
    Lines options;
    bool kept;
  };
  TempDir copies;
  // The last case is the counter-check: without the option the modification time has to move, or
  // the other cases would prove nothing.
  const std::vector<Case> cases{
      {"in place, -p", {"-p"}, true},
      {"in place, --preserve", {"--preserve"}, true},
      {"into a copy, -p", {"-p", "--copy-to", copies.Path()}, true},
      {"in place without it", {}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    // A name of its own for each case, so no case meets a file, or a copy in `copies`, left by an
    // earlier one.
    const std::string name = "file" + std::to_string(i) + ".jpg";
    Write(name, kReducible);
    ASSERT_TRUE(SetOldTimes(P(name)));
    // Read back instead of taken from the constants, as a file system may store times more
    // coarsely than they were set.
    const Times before = TimesOf(P(name));
    Lines arguments{"strip"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(P(name));
    const CliResult result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    // Told by the number of options: "-p", "--copy-to" and the folder make three, the cases in
    // place have one or none. An in-place case with two options would be taken for a copy.
    const bool copied = c.options.size() > 1;
    const std::string changed = copied ? copies / name : P(name);
    // Read after the times: reading may move the access time.
    const Times after = TimesOf(changed);
    // Makes sure the file was really reduced; an untouched file would keep its times anyway.
    ASSERT_NE(ReadBytes(changed), kReducible);
    EXPECT_EQ(Same(after.modified, before.modified), c.kept);
    // Without the option the access time is left unchecked, since it may or may not have moved.
    if (c.kept) {
      EXPECT_TRUE(Same(after.access, before.access));
    }
  }
}

// ---- strip and empty-dirs: the closing line ---------------------------------------------------

TEST_F(StripCheckTest, ADryRunClosesWithNothingChangedAndARealRunWithItsCompletion) {
  struct Case {
    std::string description;
    Lines arguments;
    std::string closing;
  };
  const std::vector<Case> cases{
      {"strip dry run", {"strip", "--dry-run"}, "Dry run: nothing was changed.\n"},
      {"strip", {"strip"}, "The reduction of the jpeg-files is ready.\n"},
      {"empty-dirs dry run", {"empty-dirs", "--dry-run"}, "Dry run: nothing was changed.\n"},
      {"empty-dirs", {"empty-dirs"}, "Erasing of empty folders ready.\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    // Written in each round, as the real strip run leaves it reduced.
    Write("one.jpg", kReducible);
    // The folder may still be there from the round before, so EEXIST is fine; any other error
    // stops the test.
    ASSERT_EQ(::mkdir(P("empty").c_str(), 0755) == 0 || errno == EEXIST, true);
    Lines arguments = c.arguments;
    // An empty relative name gives the tree folder itself, so both commands get the whole tree.
    arguments.push_back(P(""));
    std::ostringstream out, err;
    // Called inside the test process with both streams caught in strings; the closing line is
    // expected in err, not among the results in out.
    EXPECT_EQ(cli::RunCli(arguments, out, err, program_.Path(), true), 0) << err.str();
    EXPECT_TRUE(err.str().ends_with(c.closing)) << err.str();
    // Both completion lines contain "ready" and the dry-run line does not, so a dry run may not
    // claim completion anywhere in its messages.
    EXPECT_EQ(err.str().find("ready") != std::string::npos,
              c.closing.find("ready") != std::string::npos)
        << err.str();
  }
}

// ---- check -v and -m --------------------------------------------------------------------------

TEST_F(StripCheckTest, CheckShowsEveryFileWithItsStateAndASummaryWhenAsked) {
  Write("a.jpg", kIntact);
  Write("b.jpg", kDefective);
  Write("c.jpg", kIntact);
  const Lines files{P("a.jpg"), P("b.jpg"), P("c.jpg")};
  const std::string summary = "3 files tested, 1 defective";
  struct Case {
    std::string description;
    Lines options;
    Lines out;
  };
  // None of these option sets may take a file away, as the loop uses the same three again:
  // --copy-to leaves b.jpg in place. Without -v only the defective file is listed; the summary
  // comes last.
  const std::vector<Case> cases{
      {"plain", {}, {P("b.jpg")}},
      {"-v", {"-v"}, {"ok\t" + P("a.jpg"), "defective\t" + P("b.jpg"), "ok\t" + P("c.jpg")}},
      {"-m", {"-m"}, {P("b.jpg"), summary}},
      {"--verbose --summary",
       {"--verbose", "--summary"},
       {"ok\t" + P("a.jpg"), "defective\t" + P("b.jpg"), "ok\t" + P("c.jpg"), summary}},
      {"-vm with a copy",
       {"-vm", "--copy-to", twins_.Path()},
       {"ok\t" + P("a.jpg"), "defective\t" + P("b.jpg"), "ok\t" + P("c.jpg"), summary}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testsupport::CaseName(i, c.description));
    Lines arguments{"check"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    const CliResult result = Run(arguments);
    // The options change what is shown, not the status: one defective file gives 1 each time.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(Split(result.out, '\n'), c.out);
  }

  // A target folder names the defective file by its absolute path; its state follows it all the
  // same when it was named relative to the working folder.
  TempDir moved;
  const CliResult relative =
      cli_.Run({"check", "-v", "--move-to", moved.Path(), "--log", moved / "log", "a.jpg", "b.jpg"},
               tree_.Path());
  EXPECT_EQ(relative.status, 1) << relative.err;
  EXPECT_EQ(Split(relative.out, '\n'), (Lines{"ok\ta.jpg", "defective\tb.jpg"}));

  // The run with --move-to took b.jpg out of the tree, so it has to be written again.
  Write("b.jpg", kDefective);
  const CliResult json = Run({"check", "-v", "--json", P("a.jpg"), P("b.jpg")});
  const QJsonArray states =
      QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["files"].toArray();
  // A missing "files" entry reads as an empty array and stops here, before the elements are looked
  // at.
  ASSERT_EQ(states.size(), 2) << json.out;
  EXPECT_EQ(states[0].toObject()["state"].toString(), "ok");
  EXPECT_EQ(states[1].toObject()["path"].toString().toStdString(), P("b.jpg"));
  EXPECT_EQ(states[1].toObject()["state"].toString(), "defective");
}

// ---- per-command help -------------------------------------------------------------------------

TEST_F(StripCheckTest, EachCommandsHelpShowsItsOwnOptionsAndExamples) {
  struct Case {
    std::string command;
    Lines ownOptions;
  };
  // A choice of options for each command, not the full list; an option added to the program does
  // not break this test.
  const std::vector<Case> cases{
      {"check", {"--verbose", "--summary", "--move-to", "--log"}},
      {"undo", {"--log"}},
      {"strip", {"--preserve", "--dry-run", "--app", "--copy-to", "--optimize", "--no-cut"}},
      {"dupes", {"--trash-copies"}},
      {"empty-dirs", {"--dry-run"}},
  };
  const std::string global = Run({"--help"}).out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Help has to work with the switch after the command and before it.
    for (const Lines& arguments : {Lines{c.command, "--help"}, Lines{"-h", c.command}}) {
      const CliResult help = Run(arguments);
      EXPECT_EQ(help.status, 0);
      EXPECT_TRUE(help.out.starts_with("Usage: morvalen-cli " + c.command + " ")) << help.out;
      EXPECT_NE(help.out, global);
      // The first example right below the heading must already be one of this command.
      EXPECT_NE(help.out.find("Examples:\n  morvalen-cli " + c.command), std::string::npos);
      for (const std::string& option : c.ownOptions)
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
  }
}

}  // namespace
}  // namespace clitest
