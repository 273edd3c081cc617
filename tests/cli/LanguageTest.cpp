// morvalen-cli speaks the language of --lang in every message, file errors included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "cli/Trash.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Pairs a command line with the exact text expected on standard error. ExpectMessages runs such
// pairs through the real program and takes each as a refusal: status 2, nothing on standard
// output. The tests cover files that cannot be opened, wrong command lines, and pairs an undo
// leaves alone. The test of the trash calls cli::TrashCopies directly instead, with a trash
// function of its own, and compares the lines it returns.
struct MessageCase {
  Lines arguments;
  std::string err;
};

class CliLanguage : public testing::Test {
 protected:
  // The checks do not stop at a failure, so one wrong message does not hide the later cases; the
  // expected text printed with a wrong status tells which case it was.
  void ExpectMessages(const std::vector<MessageCase>& cases) const {
    for (const MessageCase& c : cases) {
      const CliResult result = cli_.Run(c.arguments);
      EXPECT_EQ(result.status, 2) << c.err;
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out, "");
    }
  }

  TempDir tree_;
  // Declared before cli_, which is built from its path.
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

TEST_F(CliLanguage, AFileThatCannotBeOpenedIsReportedInTheChosenLanguage) {
  const std::string log = tree_ / "missing";
  // The log is never created in the fresh folder, so each run fails on opening it. The second case
  // gives no --lang and expects English.
  ExpectMessages({
      {{"--lang", "en", "undo", "--log", log}, "morvalen-cli: File " + log + " cannot be opened\n"},
      {{"undo", "--log", log}, "morvalen-cli: File " + log + " cannot be opened\n"},
      {{"--lang", "nl", "undo", "--log", log},
       "morvalen-cli: Bestand " + log + " kan niet worden geopend\n"},
      // German is the text it always was.
      {{"--lang=de", "undo", "--log", log},
       "morvalen-cli: Datei " + log + " kann nicht ge\xC3\xB6" + "ffnet werden\n"},
  });
}

TEST_F(CliLanguage, ACommandLineIsRefusedInTheChosenLanguageEvenBeforeItsLangOption) {
  // A wrong command line ends with the hint at --help; a path that cannot be used gets the one
  // line alone. In the last case --lang is itself taken as a path, so the message is in English
  // and names only this first missing path.
  ExpectMessages({
      {{"--lang", "nl", "frob"},
       "morvalen-cli: onbekende opdracht 'frob'\nMeer met 'morvalen-cli --help'.\n"},
      {{"frob", "--lang=de"},
       "morvalen-cli: unbekannter Befehl 'frob'\nMehr mit 'morvalen-cli --help'.\n"},
      {{"check", "--json", "-0", "x", "--lang", "de"},
       "morvalen-cli: nur eines von --json und -0 w\xC3\xA4hlen\nMehr mit 'morvalen-cli "
       "--help'.\n"},
      {{"--lang", "nl", "undo", "x"},
       "morvalen-cli: undo neemt geen pad, alleen --log BESTAND\n"
       "Meer met 'morvalen-cli --help'.\n"},
      // A language that is none is refused in the language chosen elsewhere, else in English.
      {{"--lang", "nl", "--lang", "fr", "check", "x"},
       "morvalen-cli: --lang neemt de, en of nl, niet 'fr'\nMeer met 'morvalen-cli --help'.\n"},
      {{"--lang=fr", "check", "x"},
       "morvalen-cli: --lang takes de, en or nl, not 'fr'\nTry 'morvalen-cli --help'.\n"},
      {{"--lang", "de", "check", "--copy-to", "/dev/null", tree_.Path()},
       "morvalen-cli: /dev/null: ist weder eine gew\xC3\xB6hnliche Datei noch ein Ordner\n"},
      {{"--lang", "nl", "empty-dirs", "/proc/self/exe"},
       "morvalen-cli: /proc/self/exe: is een symbolische koppeling, die niet wordt gevolgd\n"},
      {{"--lang", "de", "empty-dirs", "/etc/hostname"},
       "morvalen-cli: /etc/hostname: ist kein Ordner\n"},
      // After "--" nothing is an option, not even a language.
      {{"check", "--", "--lang", "de", "--recursive=1"}, "morvalen-cli: --lang does not exist\n"},
  });
}

TEST_F(CliLanguage, CopiesLeftOutOfTheTrashAreReportedInTheChosenLanguage) {
  WriteBytes(tree_ / "base.jpg", "twin");
  // As long as "twin", so only the content tells that it is no longer equal to base.jpg.
  WriteBytes(tree_ / "changed.jpg", "twix");
  WriteBytes(tree_ / "refused.jpg", "twin");
  ASSERT_EQ(link((tree_ / "base.jpg").c_str(), (tree_ / "hardlink.jpg").c_str()), 0);
  // The first path is the one to keep, and each of the other four stays for a different reason.
  // vanished.jpg is never written, so it is missing when its turn comes.
  const std::vector<cli::DuplicateSet> sets{{tree_ / "base.jpg", tree_ / "changed.jpg",
                                             tree_ / "hardlink.jpg", tree_ / "refused.jpg",
                                             tree_ / "vanished.jpg"}};
  // Returns false and leaves the error string untouched, so the line for refused.jpg ends without
  // any detail.
  const cli::TrashFunction refuseSilently = [](const std::string&, std::string*) { return false; };
  const cli::TrashOutcome outcome = cli::TrashCopies(sets, refuseSilently, 20000);
  EXPECT_EQ(outcome.trashed, Lines{});
  // The lines follow the order of the set. The one for vanished.jpg holds its path twice, since
  // the file error put behind "behouden" names the file again.
  EXPECT_EQ(
      outcome.kept,
      (Lines{
          tree_ / "changed.jpg" + ": behouden, is niet meer gelijk aan " + tree_ / "base.jpg",
          tree_ / "hardlink.jpg" + ": behouden, is hetzelfde bestand als " + tree_ / "base.jpg",
          tree_ / "refused.jpg" + ": behouden, kan niet naar de prullenbak worden verplaatst",
          tree_ / "vanished.jpg" + ": behouden, " + tree_ / "vanished.jpg" + ": Bestaat niet."}));
}

TEST_F(CliLanguage, AnUndoTellsInTheChosenLanguageWhichPairsItLeaves) {
  const std::string log = tree_ / "log.txt";
  const std::string foreign = tree_ / "thesis.odt";
  const std::string renamed = tree_ / "renamed.odt";
  WriteBytes(renamed, "not a picture");
  // A pair is two lines ended by CR LF, first the path the file had, then the path it has now. The
  // message names them the other way round, the present path first.
  WriteBytes(log, foreign + "\r\n" + renamed + "\r\n");
  ExpectMessages({{{"--lang", "nl", "undo", "--log", log},
                   "morvalen-cli: " + renamed + " niet teruggezet naar " + foreign +
                       ": geen verplaatsing van een zoektocht naar defecte bestanden\n"}});
}

}  // namespace
}  // namespace clitest
