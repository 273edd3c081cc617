// What dupes counts as a duplicate and how it writes the sets, flag by flag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "cli/Output.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

class DupesFlags : public testing::Test {
 protected:
  // Two equal files with a hard link to the first, two empty files, a dot file and a file in a dot
  // folder equal to the first two, and a file that has nothing like it but a hard link of its own.
  DupesFlags() {
    WriteBytes(P("b.jpg"), "same content");
    WriteBytes(P("a.jpg"), "same content");
    EXPECT_EQ(::link(P("a.jpg").c_str(), P("hard.jpg").c_str()), 0);
    WriteBytes(P("empty2.jpg"), "");
    WriteBytes(P("empty1.jpg"), "");
    WriteBytes(P(".dot.jpg"), "same content");
    WriteBytes(P(".hidden/c.jpg"), "same content");
    WriteBytes(P("only.jpg"), "nothing like it");
    EXPECT_EQ(::link(P("only.jpg").c_str(), P("only-link.jpg").c_str()), 0);
  }

  std::string P(const std::string& name) const { return tree_ / name; }

  TempDir tree_;
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

TEST_F(DupesFlags, EachFlagChangesWhatCountsOrHowItIsWritten) {
  const std::string a = P("a.jpg"), b = P("b.jpg");
  const std::string plain = a + "\n" + b + "\n\n";
  struct Case {
    Lines flags;
    std::string out;
  };
  const std::vector<Case> cases{
      // Empty files, hard links and dot files are left out unless asked for.
      {{}, plain},
      {{"-q"}, plain},
      {{"-H"},
       a + "\n" + b + "\n" + P("hard.jpg") + "\n\n" + P("only-link.jpg") + "\n" + P("only.jpg") +
           "\n\n"},
      {{"--hard-links"},
       a + "\n" + b + "\n" + P("hard.jpg") + "\n\n" + P("only-link.jpg") + "\n" + P("only.jpg") +
           "\n\n"},
      {{"-z"}, plain + P("empty1.jpg") + "\n" + P("empty2.jpg") + "\n\n"},
      {{"-A"}, P(".dot.jpg") + "\n" + P(".hidden/c.jpg") + "\n" + plain},
      {{"-S"}, "12 bytes each:\n" + plain},
      {{"-1"}, a + " " + b + "\n"},
      {{"-1", "-S"}, "12 bytes each:\n" + a + " " + b + "\n"},
      {{"-m"}, "1 duplicate files in 1 sets occupy 12 bytes\n"},
      {{"-mzA"}, "4 duplicate files in 2 sets occupy 36 bytes\n"},
      {{"-0"}, a + '\0' + b + '\0' + '\0'},
      {{"--json", "-S", "-m"},
       "{\"command\":\"dupes\",\"sets\":[[\"" + a + "\",\"" + b +
           "\"]],\"sizes\":[12],\"summary\":{\"sets\":1,\"copies\":1,\"bytes\":12}}\n"},
  };
  for (const Case& c : cases) {
    Lines arguments{"dupes", "-r"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    arguments.push_back(tree_.Path());
    const CliResult result = cli_.Run(arguments);
    EXPECT_EQ(result.status, 1) << testing::PrintToString(c.flags) << result.err;
    EXPECT_EQ(result.out, c.out) << testing::PrintToString(c.flags);
  }
}

TEST_F(DupesFlags, AFileWithoutItsLinksOrEmptyFilesIsNoSet) {
  for (const char* name : {"a.jpg", "b.jpg", ".dot.jpg", ".hidden/c.jpg"})
    ::unlink(P(name).c_str());
  const CliResult result = cli_.Run({"dupes", "-r", tree_.Path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST_F(DupesFlags, OneLineCannotBeCombinedWithAnotherFormat) {
  for (const char* format : {"-0", "--json"}) {
    const CliResult result = cli_.Run({"dupes", "-1", format, tree_.Path()});
    EXPECT_EQ(result.status, 2) << format;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(DupesFlags, TrashCopiesKeepsTheFirstInTheSortedOrderAndMarksWhatWent) {
  const CliResult result = cli_.Run({"dupes", "-r", "--trash-copies", tree_.Path()});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, P("a.jpg") + "\n[trashed] " + P("b.jpg") + "\n\n");
  EXPECT_TRUE(Exists(P("a.jpg")));
  EXPECT_TRUE(Exists(P("hard.jpg")));
  EXPECT_FALSE(Exists(P("b.jpg")));
  EXPECT_EQ(ReadBytes(cli_.TrashFolder() + "files/b.jpg"), "same content");
}

// The same files made in two orders are read back from their folders in two orders.
TEST(DupesOrder, TwoTreesMadeInOtherOrdersGiveTheSameOutput) {
  const Lines names{"k.jpg", "c.jpg", "x.jpg", "a.jpg", "m.jpg", "b.jpg", "z.jpg"};
  TempDir first, second, program;
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteBytes(first / ("sub/" + names[i]), "content " + std::to_string(i % 3));
    const std::size_t j = names.size() - 1 - i;
    WriteBytes(second / ("sub/" + names[j]), "content " + std::to_string(j % 3));
  }
  const CliProgram cli(program.Path());
  const CliResult one = cli.Run({"dupes", "-r", "sub"}, first.Path());
  const CliResult other = cli.Run({"dupes", "-r", "sub"}, second.Path());
  EXPECT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(one.out, other.out);
  EXPECT_EQ(one.out,
            "sub/a.jpg\nsub/k.jpg\nsub/z.jpg\n\nsub/b.jpg\nsub/x.jpg\n\nsub/c.jpg\n"
            "sub/m.jpg\n\n");
}

// Holds what is written in a buffer of its own, as a pipe's stream does, and passes it on only
// when flushed.
class PipeBuffer : public std::streambuf {
 public:
  PipeBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  const std::string& Passed() const { return passed_; }

 protected:
  int sync() override {
    passed_.append(pbase(), pptr());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;
  }

 private:
  std::array<char, 4096> buffer_{};
  std::string passed_;
};

TEST(RecordWriterTest, PassesEachRecordAndEachSetEndOnAtOnce) {
  for (const cli::Format format : {cli::Format::Lines, cli::Format::NulSeparated}) {
    PipeBuffer pipe;
    std::ostream out(&pipe);
    cli::RecordWriter writer(out, format);
    const char end = format == cli::Format::Lines ? '\n' : '\0';
    writer.Record("a.jpg");
    EXPECT_EQ(pipe.Passed(), std::string("a.jpg") + end);
    writer.EndGroup();
    EXPECT_EQ(pipe.Passed(), std::string("a.jpg") + end + end);
  }
}

}  // namespace
}  // namespace clitest
