// A listed file replaced by a pipe (or a link) after the collection must be refused at once with
// the file's open error, never waited on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "defects/EndOfImage.h"
#include "duplicates/FileCompare.h"
#include "platform/FileSystem.h"
#include "reduce/SegmentRemoval.h"
#include "support/TempDir.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Runs `action` in a child process that an alarm ends when it hangs, and returns the text of the
// file error it raised, "no error", or "hung".
std::string OutcomeInChild(const std::function<void()>& action) {
  int channel[2];
  // Created before the fork so that both processes share it; the text comes back this way because
  // the child's memory is a copy that the parent never sees.
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // Left to its default action, SIGALRM ends the child after ten seconds, so an open that waits
    // for a writer on a pipe becomes a result instead of a stuck test run.
    alarm(10);
    std::string text = "no error";
    try {
      action();
    } catch (const platform::FileError& error) {
      text = error.what();
    }
    const ssize_t written = write(channel[1], text.data(), text.size());
    // Leaves without the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed a second time.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // While the parent held its own copy of the write end, the loop below would never see the end of
  // the data.
  close(channel[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Checked after the text is read: a child ended by the alarm has written nothing, so its empty
  // text must not be returned as a result.
  if (WIFSIGNALED(status)) return "hung";
  return text;
}

void PutPipeInPlace(const std::string& path) {
  // The result needs no check of its own, because mkfifo fails when the name is still taken.
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

TEST(NotAFile, APipeInAListedFilesPlaceIsRefusedAtOnceByEveryOpen) {
  TempDir dir;
  const std::string listed = dir / "a.jpg";
  const std::string other = dir / "b.jpg";
  WriteBytes(other, "\xFF\xD8\xFF\xD9");
  WriteBytes(listed, "\xFF\xD8\xFF\xD9");
  // Both names are set while a.jpg is still a regular file, so the exchange falls between naming
  // the files and comparing them.
  duplicates::TFileCompare compare(0);
  compare.SetFileName1(other);
  compare.SetFileName2(listed);
  PutPipeInPlace(listed);
  reduce::ReductionContext context;
  context.scratchFilePath = dir / "ZSpeicher.mrv";

  const std::string refused = platform::OpenErrorText(listed);
  EXPECT_EQ(OutcomeInChild([&] { platform::ReadFile file(listed); }), refused);
  EXPECT_EQ(OutcomeInChild([&] { defects::TestEndOfImage(listed); }), refused);
  EXPECT_EQ(OutcomeInChild([&] {
              reduce::ReduceFile(listed, {true, true, true}, context);
            }),
            refused);
  EXPECT_EQ(OutcomeInChild([&] { compare.Compare(); }), refused);
  // The copy reports a refusal by returning false, so the action turns that into a FileError to
  // get it through the channel.
  EXPECT_EQ(OutcomeInChild([&] {
              if (!platform::CopyFileNoOverwrite(listed, dir / "copy.jpg"))
                throw platform::FileError("refused");
            }),
            "refused");
  EXPECT_FALSE(Exists(dir / "copy.jpg"));
}

TEST(NotAFile, ALinkInAListedFilesPlaceIsNotFollowed) {
  TempDir dir;
  const std::string target = dir / "target.jpg";
  const std::string content =
      "\xFF\xD8\xFF\xE1\x00\x04\xAA\xBB" + std::string(400, '\x11') + "\xFF\xD9" + "trailing";
  WriteBytes(target, content);
  const std::string listed = dir / "a.jpg";
  // The link leads to a readable regular file, so an open that followed it would succeed and the
  // reduction could change the target.
  ASSERT_EQ(symlink(target.c_str(), listed.c_str()), 0);
  reduce::ReductionContext context;
  context.scratchFilePath = dir / "ZSpeicher.mrv";
  EXPECT_EQ(OutcomeInChild([&] {
              reduce::ReduceFile(listed, {true, true, true}, context);
            }),
            platform::OpenErrorText(listed));
  EXPECT_FALSE(platform::CopyFileNoOverwrite(listed, dir / "copy.jpg"));
  EXPECT_EQ(ReadBytes(target), content);
}

}  // namespace
