// strip --optimize: the re-encode after the cuts asked for, or alone with --no-cut, its lines,
// its notes on the files it must leave, and its refusals.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "support/JpegPictures.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;
using testsupport::DecodePixels;
using testsupport::EncodePicture;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using namespace std::string_literals;

// The s suffix keeps the NUL bytes; as a plain literal the text would end after "Exif". With 10
// bytes in front and 300 of filling the payload is 310 bytes long.
const std::string kExif = "Exif\0\0MM\0*"s + std::string(300, 'x');
const std::string kTrailer = "appended";
// Built from kExif and kTrailer, which must stay above it: constants in one file are initialised
// from top to bottom.
const std::string kPhoto =
    EncodePicture({.width = 160, .height = 120, .segments = {{0xE1, kExif}}}) + kTrailer;
// Has no trailer, so the EXIF segment is the only thing a cut can take from it.
const std::string kArithmetic =
    EncodePicture({.width = 64, .height = 48, .segments = {{0xE1, kExif}}, .arithmetic = true});

class StripOptimizeTest : public ::testing::Test {
 protected:
  // Writes both files before each test: one that can be re-encoded and one that cannot.
  void SetUp() override {
    WriteBytes(Photo(), kPhoto);
    WriteBytes(Arithmetic(), kArithmetic);
  }
  std::string Photo() const { return tree_ / "a.jpg"; }
  std::string Arithmetic() const { return tree_ / "b.jpg"; }
  // On both files, in this order.
  CliResult Run(Lines arguments) const {
    arguments.insert(arguments.end(), {Photo(), Arithmetic()});
    return cli_.Run(arguments);
  }

  TempDir tree_;
  TempDir program_;
  CliProgram cli_{program_.Path()};
};

TEST_F(StripOptimizeTest, ReEncodesAfterTheCutsAndNamesTheFileItHadToLeave) {
  const CliResult run = Run({"strip", "--optimize", "--no-progress"});
  // A file that cannot be re-encoded earns a note on standard error, not a failing status.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string photo = ReadBytes(Photo());
  const std::string arithmetic = ReadBytes(Arithmetic());
  EXPECT_EQ(DecodePixels(photo), DecodePixels(kPhoto));
  EXPECT_EQ(photo.find("Exif"), std::string::npos);
  // Only the last two bytes are compared: the picture may no longer end with the "ed" of
  // "appended".
  EXPECT_NE(photo.substr(photo.size() - 2), kTrailer.substr(kTrailer.size() - 2));
  // The arithmetic-coded file lost its EXIF segment to the cut, and nothing else.
  EXPECT_EQ(arithmetic.size(), kArithmetic.size() - kExif.size() - 4);
  // Taken from the file on disk, as the gain from re-encoding depends on the encoder; the reported
  // number has to match it exactly.
  const std::int64_t photoSaved = static_cast<std::int64_t>(kPhoto.size() - photo.size());
  const std::int64_t arithmeticSaved = static_cast<std::int64_t>(kExif.size() + 4);
  EXPECT_EQ(run.out, std::to_string(photoSaved) + "\t" + Photo() + "\n" +
                         std::to_string(arithmeticSaved) + "\t" + Arithmetic() + "\n" +
                         std::to_string(photoSaved + arithmeticSaved) + "\ttotal\n");
  EXPECT_NE(run.err.find("morvalen-cli: " + Arithmetic() + ": not optimised: arithmetic coding\n"),
            std::string::npos)
      << run.err;
}

TEST_F(StripOptimizeTest, NoCutReEncodesOnlyAndKeepsEverySegmentAndTheTrailer) {
  const CliResult run = Run({"strip", "--optimize=thorough", "--no-cut", "--lang", "de"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string photo = ReadBytes(Photo());
  EXPECT_LT(photo.size(), kPhoto.size());
  EXPECT_EQ(DecodePixels(photo), DecodePixels(kPhoto));
  // The whole payload is searched for, so a shortened or altered segment fails.
  EXPECT_NE(photo.find(kExif), std::string::npos);
  EXPECT_EQ(photo.substr(photo.size() - kTrailer.size()), kTrailer);
  // With no cut and no re-encoding possible, this file must stay the same to the last byte.
  EXPECT_EQ(ReadBytes(Arithmetic()), kArithmetic);
  EXPECT_NE(run.err.find(Arithmetic() + ": nicht optimiert: arithmetisch kodiert"),
            std::string::npos)
      << run.err;
}

TEST_F(StripOptimizeTest, ADryRunInJsonTellsTheSavingsOfEachLevelAndWhatWasNotOptimised) {
  // Runs one level and returns its total. With --no-cut the total counts re-encoding alone, and
  // the dry run leaves the files as they were, so both levels are measured on the same input.
  const auto total = [this](const std::string& level) {
    const CliResult run = Run({"strip", "--dry-run", "--json", "--no-cut", "--optimize=" + level});
    EXPECT_EQ(run.status, 0) << run.err;
    const QJsonObject result = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    const QJsonArray files = result["files"].toArray();
    EXPECT_EQ(files.size(), 2);
    EXPECT_FALSE(files[0].toObject().contains("not_optimised"));
    EXPECT_EQ(files[1].toObject()["not_optimised"].toString(), "not optimised: arithmetic coding");
    return result["total"].toInteger();
  };
  const std::int64_t standard = total("standard");
  const std::int64_t thorough = total("thorough");
  EXPECT_GT(standard, 0);
  // Thorough may gain nothing over standard, but it must never come out worse.
  EXPECT_GE(thorough, standard);
  EXPECT_EQ(ReadBytes(Photo()), kPhoto);
}

TEST_F(StripOptimizeTest, RefusesAnUnknownLevelAndNoCutWithoutOptimizeOrWithACut) {
  // --no-cut alone would leave nothing to do, and with --app it contradicts the cut asked for;
  // check does not know --optimize.
  for (const Lines& arguments :
       {Lines{"strip", "--optimize=best"}, Lines{"strip", "--no-cut"},
        Lines{"strip", "--no-cut", "--optimize", "--app"}, Lines{"check", "--optimize"}}) {
    const CliResult run = Run(arguments);
    EXPECT_EQ(run.status, 2) << arguments.back();
    EXPECT_EQ(run.out, "");
  }
  // The refusal has to come before the first file is touched.
  EXPECT_EQ(ReadBytes(Photo()), kPhoto);
}

}  // namespace
}  // namespace clitest
