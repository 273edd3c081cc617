/*
 * Checks how app::IniFile reads and writes a settings file: each test puts known bytes into a
 * temporary folder, calls the class, and compares the value returned or the whole file afterwards.
 * Comparing whole files makes a lost comment, a changed line end or a moved section show up as a
 * failure. Reads fall back to the caller's default, while a write that cannot be done throws
 * platform::FileError and leaves the file as it was. The texts of these errors follow a language
 * that is set apart from the IniFile object, through ui::SetErrorLanguage.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/IniFile.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "ui/Catalogue.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// A row reads the same key once as a number and once as text. Both reads use the section
// "Optionen" and the defaults 42 and "default", so those two values in a row mean that the
// fallback was taken.
struct ReadCase {
  const char* content;  // nullptr: no file at all
  const char* key;
  std::int32_t expectedInteger;
  const char* expectedString;
};

class SettingsRead : public testing::TestWithParam<ReadCase> {};

// The two reads can differ for one key: "Sprache=zehn" gives 42 as a number, because the text does
// not convert, but "zehn" as a string, because the key does exist.
TEST_P(SettingsRead, FindsKeysWithoutRegardToCaseAndFallsBackToTheDefault) {
  TempDir dir;
  const ReadCase& c = GetParam();
  // A null content skips the write, so the reader meets a missing file rather than an empty one.
  if (c.content) WriteBytes(dir / "Morvalen.ini", c.content);
  const app::IniFile ini(dir / "Morvalen.ini");
  EXPECT_EQ(ini.ReadInteger("Optionen", c.key, 42), c.expectedInteger);
  EXPECT_EQ(ini.ReadString("Optionen", c.key, "default"), c.expectedString);
}

// A number must fill the whole value, so "12abc" gives 42 and not 12, and 99999999999, which does
// not fit 32 bits, gives 42 instead of a wrapped number. A section ends at the next header, which
// is why Sprache under [Weiter] is not found. Blanks around a key or value and quotes around a
// value are dropped. The tests are named by index, since the contents hold characters a test name
// may not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRead,
    testing::Values(
        ReadCase{nullptr, "Sprache", 42, "default"},                         // no file
        ReadCase{"[Andere]\nSprache=5\n", "Sprache", 42, "default"},         // no section
        ReadCase{"[Optionen]\nSprachwahl=0\n", "Sprache", 42, "default"},    // no key
        ReadCase{"[optionen]\nSPRACHE=10000\n", "Sprache", 10000, "10000"},  // case of names
        ReadCase{"[Optionen]\r\n Sprache = 20000 \r\n", "sprache", 20000, "20000"},
        ReadCase{"[Optionen]\nSprache=zehn\n", "Sprache", 42, "zehn"},  // not a number
        ReadCase{"[Optionen]\nSprache=12abc\n", "Sprache", 42, "12abc"},
        ReadCase{"[Optionen]\nSprache=-7\n", "Sprache", -7, "-7"},
        ReadCase{"[Optionen]\nSprache=99999999999\n", "Sprache", 42, "99999999999"},
        ReadCase{"[Optionen]\n;Sprache=3\nSprache=4\n", "Sprache", 4, "4"},  // comment skipped
        ReadCase{"[Optionen]\nA=1\n[Weiter]\nSprache=3\n", "Sprache", 42, "default"},
        ReadCase{"[Optionen]\nStartverzeichnis=\"/bilder/\"\n", "Startverzeichnis", 42,
                 "/bilder/"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Settings, BooleansAreTrueForAnyNumberButZero) {
  TempDir dir;
  WriteBytes(dir / "s.ini", "[Optionen]\nA=0\nB=1\nC=7\nD=nein\n");
  const app::IniFile ini(dir / "s.ini");
  // For A, B and C the default is the opposite of the result expected, so a read that merely fell
  // back would fail.
  EXPECT_FALSE(ini.ReadBool("Optionen", "A", true));
  EXPECT_TRUE(ini.ReadBool("Optionen", "B", false));
  EXPECT_TRUE(ini.ReadBool("Optionen", "C", false));
  // "nein" is no number, so the default decides. Asking with both defaults shows that the answer
  // is not a fixed one.
  EXPECT_TRUE(ini.ReadBool("Optionen", "D", true));
  EXPECT_FALSE(ini.ReadBool("Optionen", "D", false));
}

TEST(Settings, AWriteChangesOnlyItsKeyAndKeepsEveryOtherLine) {
  TempDir dir;
  const std::string before =
      "; written by hand\r\n[Optionen]\r\nStartverzeichnis=/bilder/\r\nletzteaktion=0\r\n"
      "Unbekannt=x\r\n\r\n[Fremd]\r\nLetzteAktion=9\r\n";
  WriteBytes(dir / "s.ini", before);
  app::IniFile ini(dir / "s.ini");
  // Section and key are spelled differently from the file. The write must find the old line,
  // change its value and keep the spelling "letzteaktion", and the key of the same name under
  // [Fremd] must keep its 9.
  ini.WriteInteger("OPTIONEN", "LetzteAktion", 1);
  EXPECT_EQ(ReadBytes(dir / "s.ini"),
            "; written by hand\r\n[Optionen]\r\nStartverzeichnis=/bilder/\r\nletzteaktion=1\r\n"
            "Unbekannt=x\r\n\r\n[Fremd]\r\nLetzteAktion=9\r\n");
  // A new key goes behind the last entry of its section, before the blank line that sets off
  // [Fremd], and takes the file's CRLF line end.
  ini.WriteBool("Optionen", "Sprachwahl", false);
  EXPECT_EQ(ReadBytes(dir / "s.ini"),
            "; written by hand\r\n[Optionen]\r\nStartverzeichnis=/bilder/\r\nletzteaktion=1\r\n"
            "Unbekannt=x\r\nSprachwahl=0\r\n\r\n[Fremd]\r\nLetzteAktion=9\r\n");
}

TEST(Settings, AWriteCreatesTheFileAndTheSection) {
  TempDir dir;
  app::IniFile ini(dir / "neu.ini");
  ini.WriteString("Optionen", "Protokolldatei", "log.txt");
  EXPECT_EQ(ReadBytes(dir / "neu.ini"), "[Optionen]\nProtokolldatei=log.txt\n");

  // The last line has no line end. The write must supply one before the blank line and the new
  // header, or "[Optionen]" would run on from "A=1".
  WriteBytes(dir / "other.ini", "[Fremd]\nA=1");
  app::IniFile other(dir / "other.ini");
  other.WriteInteger("Optionen", "Sprache", 10000);
  EXPECT_EQ(ReadBytes(dir / "other.ini"), "[Fremd]\nA=1\n\n[Optionen]\nSprache=10000\n");
  // The object that wrote the value must also see it when it reads again.
  EXPECT_EQ(other.ReadInteger("Optionen", "Sprache", 0), 10000);
}

TEST(Settings, AByteOrderMarkIsSkippedOnReadingAndKeptOnWriting) {
  TempDir dir;
  // The three bytes stand directly before "[", so a reader that kept them would not recognise the
  // header and would return 0 below.
  WriteBytes(dir / "s.ini", "\xEF\xBB\xBF[Optionen]\r\nSprache=10000\r\n");
  app::IniFile ini(dir / "s.ini");
  EXPECT_EQ(ini.ReadInteger("Optionen", "Sprache", 0), 10000);
  ini.WriteInteger("Optionen", "LetzteAktion", 1);
  EXPECT_EQ(ReadBytes(dir / "s.ini"),
            "\xEF\xBB\xBF[Optionen]\r\nSprache=10000\r\nLetzteAktion=1\r\n");
}

TEST(Settings, LinesAWriteDoesNotChangeKeepTheirOwnLineEnds) {
  TempDir dir;
  WriteBytes(dir / "s.ini", "; von Hand\n[Optionen]\r\nSprache=0\nLetzteAktion=0\r\nA=1");
  app::IniFile ini(dir / "s.ini");
  ini.WriteInteger("Optionen", "LetzteAktion", 1);
  // One digit differs from the content written above; the mixture of LF and CRLF line ends stays
  // line by line.
  EXPECT_EQ(ReadBytes(dir / "s.ini"), "; von Hand\n[Optionen]\r\nSprache=0\nLetzteAktion=1\r\nA=1");
  // A new key after a last line without a line end: that line gets the file's first kind.
  ini.WriteBool("Optionen", "Sprachwahl", false);
  // The LF after "A=1" is copied from the first line of the file. The new last line has no line
  // end, just as the old one had none.
  EXPECT_EQ(ReadBytes(dir / "s.ini"),
            "; von Hand\n[Optionen]\r\nSprache=0\nLetzteAktion=1\r\nA=1\nSprachwahl=0");
}

TEST(Settings, ACarriageReturnThatEndsTheFileEndsItsLastLine) {
  TempDir dir;
  WriteBytes(dir / "s.ini", "[Optionen]\r\nSprache=\"2\"\r");
  app::IniFile ini(dir / "s.ini");
  // Neither the quotes nor the lone carriage return may be left in the value.
  EXPECT_EQ(ini.ReadString("Optionen", "Sprache", "none"), "2");
  ini.WriteInteger("Optionen", "LetzteAktion", 1);
  EXPECT_EQ(ini.ReadString("Optionen", "Sprache", "none"), "2");
  // Once a line follows it, the lone carriage return becomes a full CRLF, which is the line end of
  // the first line.
  EXPECT_EQ(ReadBytes(dir / "s.ini"), "[Optionen]\r\nSprache=\"2\"\r\nLetzteAktion=1\r\n");
}

TEST(Settings, ALinkedFileIsWrittenThroughToItsTarget) {
  TempDir dir;
  WriteBytes(dir / "echt/Morvalen.ini", "[Optionen]\nSprache=0\n");
  // The chain has two links: the first target is relative and so counts from the folder of the
  // link, the second is absolute.
  ASSERT_EQ(symlink("zwischen.ini", (dir / "Morvalen.ini").c_str()), 0);
  ASSERT_EQ(symlink((dir / "echt/Morvalen.ini").c_str(), (dir / "zwischen.ini").c_str()), 0);
  app::IniFile ini(dir / "Morvalen.ini");
  ini.WriteInteger("Optionen", "Sprache", 20000);
  EXPECT_EQ(ReadBytes(dir / "echt/Morvalen.ini"), "[Optionen]\nSprache=20000\n");
  struct stat link {};
  // lstat describes the link itself, where stat would follow it. Had the write put a new file in
  // place of the link, S_ISLNK would be false.
  ASSERT_EQ(lstat((dir / "Morvalen.ini").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ini.ReadInteger("Optionen", "Sprache", 0), 20000);
}

TEST(Settings, AFileThatCannotBeWrittenRaisesAndStaysAsItWas) {
  TempDir dir;
  WriteBytes(dir / "s.ini", "[Optionen]\nSprache=0\n");
  testsupport::MakeReadOnly(dir / "s.ini");
  app::IniFile ini(dir / "s.ini");
  EXPECT_THROW(ini.WriteInteger("Optionen", "Sprache", 5), platform::FileError);
  EXPECT_EQ(ReadBytes(dir / "s.ini"), "[Optionen]\nSprache=0\n");
}

}  // namespace

TEST(Settings, AValueWithALineBreakIsRefusedAndTheFileStaysAsItWas) {
  TempDir dir;
  const std::string before = "[Optionen]\nStartverzeichnis=/bilder/\n";
  WriteBytes(dir / "s.ini", before);
  app::IniFile ini(dir / "s.ini");
  // Stored as it is, the first value would come back as two lines, the second of them setting
  // Protokolldatei. A lone carriage return is refused as well, since it too can end a line.
  for (const char* value : {"/a\nProtokolldatei=../../x", "/a\r"})
    EXPECT_THROW(ini.WriteString("Optionen", "Startverzeichnis", value), platform::FileError);
  EXPECT_EQ(ReadBytes(dir / "s.ini"), before);
}

TEST(Settings, TheRefusalOfALineBreakNamesTheKeyAndTheReasonInTheChosenLanguage) {
  TempDir dir;
  app::IniFile ini(dir / "s.ini");
  const auto refusalOf = [&ini](const std::string& key) {
    try {
      ini.WriteString("Optionen", key, "a\nb");
    } catch (const platform::FileError& error) {
      return std::string(error.what());
    }
    // Reached when nothing was thrown; the text matches no expected message, so a missing refusal
    // fails the comparison.
    return std::string("no refusal");
  };
  // The IniFile already exists when the language changes, so the text has to be chosen when the
  // error is raised, not when the object is made.
  ui::SetErrorLanguage(10000);
  EXPECT_EQ(refusalOf("Protokolldatei"),
            "The value for Protokolldatei holds a line break, and a line break cannot be stored "
            "in the settings file.");
  ui::SetErrorLanguage(20000);
  EXPECT_EQ(refusalOf("Protokolldatei"),
            "De waarde voor Protokolldatei bevat een regeleinde, en een regeleinde kan niet in "
            "het instellingenbestand worden opgeslagen.");
  const std::string german =
      "Der Wert f\xC3\xBCr Startverzeichnis enth\xC3\xA4lt einen Zeilenumbruch, und ein "
      "Zeilenumbruch kann in der Einstellungsdatei nicht gespeichert werden.";
  ui::SetErrorLanguage(0);
  EXPECT_EQ(refusalOf("Startverzeichnis"), german);
  // A front end that chose no language gets the German text too.
  platform::SetErrorTexts({});
  EXPECT_EQ(refusalOf("Startverzeichnis"), german);
  // The file never existed, and a refused write must not create it.
  EXPECT_FALSE(testsupport::Exists(dir / "s.ini"));
}
