/*
 * Checks the catalogue of German, English and Dutch texts, and the file error messages that share
 * their wording with it. A German text stands at its base id, the English one 10000 higher and the
 * Dutch one 20000 higher, and the tests compare exact texts, gaps and placeholder counts along
 * these ranges. The chosen error language is state of the whole program that outlasts a test, so
 * the tests that change it use the ErrorTexts fixture, which resets it.
 */
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/CaseName.h"
#include "ui/Catalogue.h"

namespace {

// One lookup and the exact text expected of it, blanks included. The offset is simply added to the
// id, so it need not be that of a language.
struct LookupCase {
  std::int32_t id;
  std::int32_t offset;
  const char* text;
};

class CatalogueLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(CatalogueLookup, GivesTheStoredTextExactly) {
  EXPECT_EQ(ui::LoadText(GetParam().id, GetParam().offset), GetParam().text);
}

// Ids without a text, such as 58 and -5, must give an empty string. Literals are split after a hex
// escape where the next letter would be read as another hex digit, as the c in "chten" would.
INSTANTIATE_TEST_SUITE_P(
    Texts, CatalogueLookup,
    testing::Values(
        LookupCase{9000, 0, " existiert nicht."}, LookupCase{9000, 10000, " does not exist"},
        LookupCase{9000, 20000, "Bestaat niet."},  // Dutch has no leading blank
        LookupCase{9008, 10000, ""},               // 19008 has no text
        LookupCase{9008, 20000, "de back-up kopie\xC3\xABn verkleinen."}, LookupCase{1101, 0, ""},
        LookupCase{1101, 10000, ""}, LookupCase{1101, 20000, ""},  // menu hints without text
        LookupCase{9, 5, "Aktuelle Einsparung [Byte]:"},           // offset 5 shifts to id 14
        LookupCase{1004, 0, "Stand: "}, LookupCase{1004, 10000, "Release: "},
        LookupCase{1004, 20000, "Release date: "}, LookupCase{7, 20000, " Resultaten tonen "},
        LookupCase{1501, 20000, "& Be\xC3\xABindigen "}, LookupCase{13, 0, "&Abbrechen"},
        LookupCase{9020, 0,
                   "M\xC3\xB6"
                   "chten Sie die leeren Ordner wirklich l\xC3\xB6"
                   "schen lassen?"},
        LookupCase{58, 0, ""}, LookupCase{-5, 0, ""}),
    [](const auto& info) {
      return testsupport::CaseName(info.index, "Id" + std::to_string(info.param.id) + "Offset" +
                                                   std::to_string(info.param.offset));
    });

TEST(Catalogue, HoldsEveryLanguageOfEveryRowItHasAtAll) {
  // Every base id with a German text has its copies exactly 10000 and 20000 higher, except the
  // one English gap the catalogue is known for.
  int rows = 0;
  // Only base ids are walked. The English copy of 9008 is skipped because id 19008 is empty, which
  // the lookup cases above also expect.
  for (std::int32_t id = 1; id < 10000; ++id) {
    if (ui::CatalogueText(id).empty()) continue;
    ++rows;
    EXPECT_FALSE(ui::CatalogueText(id + 20000).empty()) << id;
    if (id != 9008) {
      EXPECT_FALSE(ui::CatalogueText(id + 10000).empty()) << id;
    }
  }
  // An empty catalogue would skip each id in the loop and pass without this count.
  EXPECT_GT(rows, 100);
}

// How many "%s" a text holds.
int Placeholders(const std::string& text) {
  int count = 0;
  // The search goes on behind the two characters just found, so "%s%s" counts as 2.
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2))
    ++count;
  return count;
}

TEST(Catalogue, TheRowsToFillInHaveAsManyPlaceholdersInEveryLanguage) {
  int rows = 0;
  // The German row sets the number. A missing translation counts 0 placeholders and so fails
  // wherever the German text has one.
  for (std::int32_t id = 1600; id < 1650; ++id) {
    const std::string german = ui::CatalogueText(id);
    if (german.empty()) continue;
    ++rows;
    EXPECT_EQ(Placeholders(ui::CatalogueText(id + 10000)), Placeholders(german)) << id;
    EXPECT_EQ(Placeholders(ui::CatalogueText(id + 20000)), Placeholders(german)) << id;
  }
  // Guards against a range that has no texts, in which nothing would be compared.
  EXPECT_GE(rows, 6);
}

// Resets the wording of the errors to German when the test ends, whatever it chose.
class ErrorTexts : public testing::Test {
 protected:
  // The destructor runs even when a fatal assertion has left the test body early, so the next test
  // does not inherit the language.
  ~ErrorTexts() override { platform::SetErrorTexts({}); }
};

// The wording expected after SetErrorLanguage(languageOffset). The first three texts contain the
// path that the test passes in; the two stream texts name no file.
struct ErrorTextCase {
  std::int32_t languageOffset;
  const char* open;
  const char* create;
  const char* outOfMemory;
  const char* streamRead;
  const char* streamWrite;
};

// The German texts exactly as they always were, here of the path below.
const ErrorTextCase kGerman{0,
                            "Datei /x/%s 100%/a.jpg kann nicht ge\xC3\xB6"
                            "ffnet werden",
                            "Datei /x/%s 100%/a.jpg kann nicht erstellt werden",
                            "Zu wenig Arbeitsspeicher f\xC3\xBC"
                            "r Datei /x/%s 100%/a.jpg",
                            "Stream-Read-Fehler",
                            "Stream-Write-Fehler"};

TEST_F(ErrorTexts, FollowTheLanguageChosenLastAndStayGermanUnderTheBaseIds) {
  // The path holds a "%s" and a lone percent sign of its own, and both must come through unchanged
  // when the path is filled into a text.
  const std::string path = "/x/%s 100%/a.jpg";  // a path is never looked into
  ErrorTextCase handEdited = kGerman;
  // A hand-edited offset names no language: the errors speak German, as the messages do.
  handEdited.languageOffset = 5;
  const ErrorTextCase cases[] = {
      {10000, "File /x/%s 100%/a.jpg cannot be opened", "File /x/%s 100%/a.jpg cannot be created",
       "Not enough memory for file /x/%s 100%/a.jpg", "Stream read error", "Stream write error"},
      {20000, "Bestand /x/%s 100%/a.jpg kan niet worden geopend",
       "Bestand /x/%s 100%/a.jpg kan niet worden aangemaakt",
       "Onvoldoende werkgeheugen voor bestand /x/%s 100%/a.jpg", "Stream-leesfout",
       "Stream-schrijffout"},
      kGerman,
      handEdited,
  };
  // The cases share one process-wide setting and run in this order, so German after Dutch also
  // shows that offset 0 replaces an earlier choice.
  for (const ErrorTextCase& c : cases) {
    ui::SetErrorLanguage(c.languageOffset);
    EXPECT_EQ(platform::OpenErrorText(path), c.open) << c.languageOffset;
    EXPECT_EQ(platform::CreateErrorText(path), c.create) << c.languageOffset;
    EXPECT_EQ(platform::OutOfMemoryErrorText(path), c.outOfMemory) << c.languageOffset;
    // Only the first word is compared, by five characters: "Datei", "File " or "Besta".
    EXPECT_TRUE(platform::ChangedMeanwhileErrorText(path).starts_with(
        std::string_view(c.open).substr(0, 5)))
        << c.languageOffset;
    // Despite their names, the two stream texts change with the language, so they are read anew in
    // each round.
    EXPECT_STREQ(platform::FileError(platform::kStreamReadError).what(), c.streamRead);
    EXPECT_STREQ(platform::FileError(platform::kStreamWriteError).what(), c.streamWrite);
  }
}

TEST_F(ErrorTexts, WithoutAChosenLanguageAreTheGermanRowsOfTheCatalogue) {
  platform::SetErrorTexts({});
  // With "%s" as the path, the placeholder is replaced by itself, so the finished message must
  // equal the raw catalogue row.
  EXPECT_EQ(platform::OpenErrorText("%s"), ui::CatalogueText(platform::kOpenErrorTextId));
  EXPECT_EQ(platform::CreateErrorText("%s"), ui::CatalogueText(platform::kCreateErrorTextId));
  EXPECT_EQ(platform::OutOfMemoryErrorText("%s"),
            ui::CatalogueText(platform::kOutOfMemoryErrorTextId));
  EXPECT_EQ(platform::ChangedMeanwhileErrorText("%s"),
            ui::CatalogueText(platform::kChangedMeanwhileErrorTextId));
  EXPECT_EQ(ui::CatalogueText(platform::kStreamReadErrorTextId), platform::kStreamReadError);
  EXPECT_EQ(ui::CatalogueText(platform::kStreamWriteErrorTextId), platform::kStreamWriteError);
}

TEST_F(ErrorTexts, AStreamErrorTextOutlivesTheLanguageItWasTakenIn) {
  ui::SetErrorLanguage(10000);
  // This keeps a pointer and copies no characters. The last check therefore reads the old text
  // through it after the language has changed, which works only if that text was neither freed nor
  // overwritten.
  const char* english = platform::kStreamWriteError;
  ui::SetErrorLanguage(0);
  EXPECT_STREQ(platform::kStreamWriteError, "Stream-Write-Fehler");
  EXPECT_STREQ(english, "Stream write error");
}

}  // namespace
