#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "ui/Catalogue.h"

namespace {

struct LookupCase {
  std::int32_t id;
  std::int32_t offset;
  const char* text;
};

class CatalogueLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(CatalogueLookup, GivesTheStoredTextExactly) {
  EXPECT_EQ(ui::LoadText(GetParam().id, GetParam().offset), GetParam().text);
}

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
  for (std::int32_t id = 1; id < 10000; ++id) {
    if (ui::CatalogueText(id).empty()) continue;
    ++rows;
    EXPECT_FALSE(ui::CatalogueText(id + 20000).empty()) << id;
    if (id != 9008) {
      EXPECT_FALSE(ui::CatalogueText(id + 10000).empty()) << id;
    }
  }
  EXPECT_GT(rows, 100);
}

}  // namespace
