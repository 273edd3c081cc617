// morvalen-cli.exe run as a process under Wine: the same options, output and exit status as on
// Linux, names outside the ANSI code page intact in and out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32Files.h"
#include "support/TempDir.h"

namespace {

using namespace std::string_literals;
using testsupport::NamesIn;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Starts the command line program as a child process and judges it from outside. Each test lays
// out files in a temporary folder, passes a command line to RunCli and compares the CliRun it
// returns, and where files could change, the folders afterwards. RunCli gives the child one pipe
// for both output streams, reads it to its end and then takes the exit status. In the cases here 0
// means nothing found or a completed undo or help, 1 that something was found, and 2 that the
// command was refused or failed.
struct CliRun {
  DWORD status = 0;
  std::string output;  // standard output and standard error, in the order written
};

// Runs the program with the command line `arguments` (already quoted where needed).
CliRun RunCli(const std::string& arguments) {
  // TRUE makes both pipe ends inheritable, which the child needs for the write end; the read end
  // is taken out again below.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherited, 0));
  platform::Handle reader(readEnd);
  platform::Handle writer(writeEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag the child takes its three standard handles from the structure.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  // Errors share the write end with the output, so both arrive in one text and a stray message
  // spoils an exact comparison.
  startup.hStdError = writeEnd;
  // CreateProcessW may write into the command line, so it gets a wide string of its own instead of
  // a constant. With no application name given, the program is the first quoted part.
  std::wstring commandLine = platform::Wide("\"" MORVALEN_CLI_PATH "\" " + arguments);
  PROCESS_INFORMATION process{};
  CliRun run;
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    // The caller still gets a CliRun, with status 0 and no output; the recorded failure is what
    // marks the test.
    ADD_FAILURE() << "cannot start " << MORVALEN_CLI_PATH;
    return run;
  }
  // Our copy of the write end must go before reading: the pipe ends when its last writer closes,
  // and with this one open the loop below would never finish.
  writer.Reset();
  char buffer[4096];
  DWORD got = 0;
  // Reading comes before waiting for the process. A child with more output than the pipe holds
  // would block in its write, and waiting first would leave both sides stuck.
  while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    run.output.append(buffer, got);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, &run.status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return run;
}

// A path as one argument of a command line: a backslash before the closing quote would escape it.
std::string Quoted(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return "\"" + path + "\"";
}

// The JPEG start marker, 40 filler bytes and the end marker. The filler is no picture data, so a
// verdict on it rests on the markers.
const std::string kIntact = "\xFF\xD8"s + std::string(40, 'p') + "\xFF\xD9";
// The same without the end marker, which makes it defective for check.
const std::string kDefective = "\xFF\xD8"s + std::string(40, 'p');

TEST(WindowsCli, CheckPrintsEachDefectiveNameInUtf8WithLinuxLineEndsAndExitsWithOne) {
  const TempDir dir;
  const std::string name = "\xC3\xBC\xE2\x82\xAC\xE6\x97\xA5.jpg";  // ü € 日
  WriteBytes(dir / name, kDefective);
  WriteBytes(dir / "gut.jpg", kIntact);
  const CliRun found = RunCli("check " + Quoted(dir.Path()));
  EXPECT_EQ(found.status, 1u);
  // An exact comparison: the sound file is not named, nothing else is printed, and the line ends
  // in a bare line feed without a carriage return.
  EXPECT_EQ(found.output, dir / name + "\n");
}

TEST(WindowsCli, ExitStatusTellsNothingFoundAndABadOption) {
  const TempDir dir;
  WriteBytes(dir / "gut.jpg", kIntact);
  EXPECT_EQ(RunCli("check " + Quoted(dir.Path())).status, 0u);
  EXPECT_EQ(RunCli("check --no-such-option " + Quoted(dir.Path())).status, 2u);
  // A folder that is not there is an error, not an empty search that ends with 0.
  EXPECT_EQ(RunCli("check " + Quoted(dir / "missing")).status, 2u);
}

TEST(WindowsCli, AMoveIsUndoneFromTheMoveLog) {
  const TempDir dir;
  WriteBytes(dir / "Bilder\\kaputt.jpg", kDefective);
  // Brings the target folder into being, and shows later that the move leaves other files there
  // alone.
  WriteBytes(dir / "Defekt\\.keep", "");
  const std::string log = dir / "proto.txt";
  const CliRun moved = RunCli("check -r --move-to " + Quoted(dir / "Defekt") + " --log " +
                              Quoted(log) + " " + Quoted(dir / "Bilder"));
  // Status 1 tells of the defective file found, although the move succeeded.
  EXPECT_EQ(moved.status, 1u) << moved.output;
  EXPECT_EQ(NamesIn(dir / "Defekt\\"), (std::vector<std::string>{".keep", "Defekt1_kaputt.jpg"}));
  const CliRun undone = RunCli("undo --log " + Quoted(log));
  EXPECT_EQ(undone.status, 0u) << undone.output;
  // The name is the old one again, without the prefix Defekt1_ that the move gave it.
  EXPECT_EQ(NamesIn(dir / "Bilder\\"), std::vector<std::string>{"kaputt.jpg"});
}

TEST(WindowsCli, DupesPrintsTheSetWithTheBaseFirstAndABlankLineAfter) {
  const TempDir dir;
  WriteBytes(dir / "a.jpg", kIntact);
  WriteBytes(dir / "b.jpg", kIntact);
  const CliRun sets = RunCli("dupes " + Quoted(dir.Path()));
  EXPECT_EQ(sets.status, 1u);
  // Two names, each with its line feed, then one more line feed as the blank line that closes the
  // set.
  EXPECT_EQ(sets.output, dir / "a.jpg" + "\n" + dir / "b.jpg" + "\n\n");
}

// This build has no picture engines: what needs the picture data decoded is refused before any
// file is touched, with the error status, and the rest of the command line stays usable.
TEST(WindowsCli, TheCommandsThatDecodePicturesAreRefusedBeforeAnyFileIsTouched) {
  struct Case {
    const char* arguments;
    const char* refused;
  };
  // The arguments end in a space because a folder is appended to them. An option given with a
  // value is refused under its bare name.
  const Case cases[] = {{"check --decode --move-to ", "--decode"},
                        {"strip --optimize ", "--optimize"},
                        {"strip --optimize=thorough --no-cut ", "--optimize"},
                        {"similar --trash-others ", "similar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const TempDir dir;
    // A move target outside the searched folder, so that anything moved would show up there.
    const TempDir aside;
    WriteBytes(dir / "kaputt.jpg", kDefective + "trailing");
    WriteBytes(dir / "kopie.jpg", kDefective + "trailing");
    // The arguments that end in --move-to still need their folder; the others are followed
    // directly by the one to search.
    const std::string target =
        std::string(c.arguments).ends_with("--move-to ") ? Quoted(aside.Path()) + " " : "";
    const CliRun run = RunCli(c.arguments + target + Quoted(dir.Path()));
    EXPECT_EQ(run.status, 2u);
    // Compares the first line alone, leaving room for more text after it. With no line feed at all
    // the whole output is compared.
    EXPECT_EQ(
        run.output.substr(0, run.output.find('\n')),
        "morvalen-cli: "s + c.refused + ": this build of morvalen-cli cannot decode pictures");
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"kaputt.jpg", "kopie.jpg"}));
    EXPECT_EQ(testsupport::ReadBytes(dir / "kaputt.jpg"), kDefective + "trailing");
    EXPECT_TRUE(NamesIn(aside.Path()).empty());
  }
  // Help for a refused command is no error: it gives the reason and ends with 0.
  const CliRun help = RunCli("similar --help");
  EXPECT_EQ(help.status, 0u);
  EXPECT_EQ(help.output,
            "morvalen-cli similar: this build of morvalen-cli cannot decode pictures\n");
}

}  // namespace
