// morvalen-cli similar: groups in the layout of dupes, its JSON, its level options and its trash
// step, on pictures made in code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "cli/Trash.h"
#include "similar/ScenePictures.h"
#include "similar/SimilarSearch.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::Encoded;
using testsupport::Exists;
using testsupport::Scene;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Each test gets its own fixture object and so a fresh tree, which lets tests overwrite or trash
// pictures without disturbing one another.
class SimilarCli : public testing::Test {
 protected:
  // One scene in three copies (the original, a half-size copy, a copy turned by its orientation
  // tag) and two unrelated pictures.
  SimilarCli() {
    const auto original = Scene(70);
    WriteBytes(P("a.jpg"), Encoded(original, 95));
    WriteBytes(P("sub/a-half.jpg"), Encoded(testsupport::Halved(original), 90));
    // The pixels are stored turned to the left; orientation 6 tells a viewer to turn them a
    // quarter clockwise, which brings the scene upright again. The search has to heed the tag to
    // put this copy in the group.
    WriteBytes(P("a-turned.jpg"), Encoded(testsupport::TurnedLeft(original), 80, 6));
    WriteBytes(P("b.jpg"), Encoded(Scene(71)));
    WriteBytes(P("c.jpg"), Encoded(Scene(72)));
  }

  std::string P(const std::string& name) const { return tree_ / name; }
  CliResult Run(Lines arguments) const {
    arguments.insert(arguments.begin(), "similar");
    return cli_.Run(arguments);
  }

  TempDir tree_;
  TempDir program_;
  // Must stay below program_: members are initialised in the order of their declaration, and this
  // one needs the folder's path.
  CliProgram cli_{program_.Path()};
};

TEST_F(SimilarCli, WritesEachGroupTheFirstToKeepFirstAsDupesDoes) {
  // The first path is the one that stays when the others are trashed, so the order matters as much
  // as the membership.
  const std::string group = P("a.jpg") + "\n" + P("a-turned.jpg") + "\n" + P("sub/a-half.jpg");
  struct Case {
    Lines flags;
    int status;
    std::string out;
    Lines paths = {};  // the whole tree when none
  };
  // Each path ends with a line break and one more closes the group; -0 puts a NUL in place of each
  // of these, the closing one included. The NULs are added as characters because one inside a
  // plain literal would end the string there. The status is 1 when a group was found and 0 when
  // none was, as for the two unrelated pictures.
  const std::vector<Case> cases{
      {{"-r"}, 1, group + "\n\n"},
      // Without -r the half-size copy in the subfolder is not looked at.
      {{}, 1, P("a.jpg") + "\n" + P("a-turned.jpg") + "\n\n"},
      {{"-r", "-0"},
       1,
       P("a.jpg") + '\0' + P("a-turned.jpg") + '\0' + P("sub/a-half.jpg") + '\0' + '\0'},
      {{"-r", "--level", "loose"}, 1, group + "\n\n"},
      {{"-r", "--level", "nearly"}, 1, group + "\n\n"},
      {{"-r", "--distance", "5"}, 1, group + "\n\n"},
      {{"--json"},
       0,
       "{\"command\":\"similar\",\"level\":\"similar\",\"distance\":12,\"groups\":[]}\n",
       {P("b.jpg"), P("c.jpg")}},
  };
  for (const Case& c : cases) {
    Lines arguments = c.flags;
    const Lines paths = c.paths.empty() ? Lines{tree_.Path()} : c.paths;
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, c.status) << c.flags.size() << result.err;
    EXPECT_EQ(result.out, c.out) << (c.flags.empty() ? "" : c.flags.back());
  }
  EXPECT_TRUE(Exists(cli_.ProgramFolder() + similar::kHashCacheFileName));
}

TEST_F(SimilarCli, JsonGivesEachMembersDistancePixelsAndBytes) {
  const CliResult result = Run({"-r", "--json", tree_.Path()});
  ASSERT_EQ(result.status, 1) << result.err;
  // Output that is no valid JSON gives an empty object here, so the checks below fail rather than
  // crash.
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
  EXPECT_EQ(json["command"].toString(), "similar");
  EXPECT_EQ(json["level"].toString(), "similar");
  const QJsonArray groups = json["groups"].toArray();
  ASSERT_EQ(groups.size(), 1);
  const QJsonArray members = groups[0].toArray();
  ASSERT_EQ(members.size(), 3);
  // The members come in the order of the text output: 0 is a.jpg, 1 the turned copy and 2 the
  // half-size one.
  const QJsonObject first = members[0].toObject(), half = members[2].toObject();
  EXPECT_EQ(first["path"].toString().toStdString(), P("a.jpg"));
  EXPECT_EQ(first["distance"].toInt(), 0);
  EXPECT_EQ(first["width"].toInt(), 256);
  EXPECT_EQ(first["height"].toInt(), 192);
  EXPECT_EQ(half["width"].toInt(), 128);
  EXPECT_EQ(half["height"].toInt(), 96);
  struct stat st;
  ASSERT_EQ(::stat(P("sub/a-half.jpg").c_str(), &st), 0);
  // Compared with the size on disk, so the test does not depend on how small the encoder makes the
  // file.
  EXPECT_EQ(half["bytes"].toInteger(), st.st_size);
  EXPECT_GE(half["distance"].toInt(), 0);
  // The limit is read from the same output, so this still holds if the default level gets another
  // distance.
  EXPECT_LE(half["distance"].toInt(), json["distance"].toInt());
}

TEST_F(SimilarCli, RefusesWhatItCannotRun) {
  // In turn: an unknown level, two distances that are not accepted, a level together with a
  // distance, the trash option of dupes, and no path at all. Each must end with status 2 and write
  // nothing to standard output.
  for (const Lines& arguments :
       std::vector<Lines>{{"--level", "close", tree_.Path()},
                          {"--distance", "25", tree_.Path()},
                          {"--distance", "x", tree_.Path()},
                          {"--level", "nearly", "--distance", "3", tree_.Path()},
                          {"--trash-copies", tree_.Path()},
                          {}}) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << (arguments.empty() ? "" : arguments.front());
    EXPECT_TRUE(result.out.empty());
  }
}

TEST_F(SimilarCli, TrashOthersKeepsTheFirstOfEachGroup) {
  const CliResult result = Run({"-r", "--trash-others", tree_.Path()});
  EXPECT_EQ(result.status, 1) << result.err;
  // The status stays 1 even though the copies are gone: it tells that groups were found. The kept
  // file is listed without a mark.
  EXPECT_EQ(result.out, P("a.jpg") + "\n[trashed] " + P("a-turned.jpg") + "\n[trashed] " +
                            P("sub/a-half.jpg") + "\n\n");
  EXPECT_TRUE(Exists(P("a.jpg")));
  EXPECT_FALSE(Exists(P("a-turned.jpg")));
  // The copy from sub/ lies in the trash under its bare file name.
  EXPECT_TRUE(Exists(cli_.TrashFolder() + "files/a-half.jpg"));
  EXPECT_TRUE(Exists(P("b.jpg")));
}

TEST_F(SimilarCli, TrashLeavesAloneWhatChangedSinceTheSearch) {
  similar::HashCache cache(similar::kCacheInMemory);
  // Searches through the library instead of the program, because the files have to change between
  // the search and the trash step.
  const similar::SimilarResult found =
      similar::SearchSimilar({P("a.jpg"), P("a-turned.jpg"), P("sub/a-half.jpg")},
                             similar::LevelOf(similar::LevelName::Similar), cache, {});
  ASSERT_EQ(found.groups.size(), 1U);
  std::vector<duplicates::CopyToTrash> copies;
  // Member 0 stays, so the copies start at 1. The members are indexes into found.paths and
  // found.files; each entry pairs a copy with the file that stays, along with the state of both at
  // the time of the search. copies[0] is a-turned.jpg and copies[1] is sub/a-half.jpg.
  for (std::size_t m = 1; m < 3; ++m) {
    const std::size_t other = found.groups[0][m].picture, first = found.groups[0][0].picture;
    copies.push_back(
        {found.paths[other], found.paths[first], found.files[other], found.files[first]});
  }
  // Saved again after the search: it may show something else now.
  WriteBytes(P("a-turned.jpg"), Encoded(Scene(73)));
  Lines trashed;
  std::mutex lock;
  // Only notes the path and reports success; the file stays on disk, so sub/a-half.jpg can be
  // offered again in the second part. The lock allows calls from more than one thread.
  const cli::TrashFunction trash = [&](const std::string& path, std::string*) {
    const std::lock_guard guard(lock);
    trashed.push_back(path);
    return true;
  };
  cli::TrashOutcome outcome = cli::TrashListedCopies(copies, trash, 10000);
  EXPECT_EQ(trashed, Lines{P("sub/a-half.jpg")});
  EXPECT_EQ(outcome.kept, Lines{P("a-turned.jpg") + ": kept, was changed since the search"});
  // The same when the file that stays was changed: then no copy goes.
  trashed.clear();
  copies[0].copyAsFound = platform::FileIdentity();
  WriteBytes(P("a.jpg"), Encoded(Scene(74)));
  // This copy itself is unchanged, but a.jpg, which it would leave as the remaining picture, no
  // longer matches the state found by the search.
  outcome = cli::TrashListedCopies({copies[1]}, trash, 10000);
  EXPECT_TRUE(trashed.empty());
  EXPECT_EQ(outcome.kept,
            Lines{P("sub/a-half.jpg") + ": kept, " + P("a.jpg") + " was changed since the search"});
}

}  // namespace
}  // namespace clitest
