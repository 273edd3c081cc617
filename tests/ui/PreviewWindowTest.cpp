// The picture loader and the preview window: pictures fitted to their box off the window thread,
// damage shown with its reason, replaced requests dropped, and the preview opened from both result
// pages and stepped through their lists.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/Haupt.h"
#include "duplicates/DuplicateResultPage.h"
#include "support/DamagedPictures.h"
#include "support/JpegPictures.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "ui/FolderView.h"
#include "ui/PictureLoader.h"

namespace {

using testsupport::Child;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Tests picture loading at three levels. Direct ui::LoadPicture calls check the fitted image and
// its facts against pictures encoded on the spot, PictureLoader requests are answered later
// through the Loaded signal, and the main window's preview is driven by keys, menu actions and
// list rows. The window tests share the Preview fixture, which lays out a program folder before
// the form starts. Whatever the loader's threads deliver is waited for with a running event loop,
// so facts are read through FactsOf rather than straight from the label.
TEST(LoadPicture, FitsThePictureIntoTheBoxAndTellsItsFacts) {
  TempDir dir;
  const std::string big = testsupport::EncodePicture({.width = 1600, .height = 1200});
  WriteBytes(dir / "big.jpg", big);
  const ui::LoadedPicture loaded = ui::LoadPicture(dir / "big.jpg", QSize(400, 400));
  // The tighter side decides the scale: 400 / 1600 is a quarter, so 1200 rows become 300 and the
  // shape is kept.
  EXPECT_EQ(loaded.image.size(), QSize(400, 300));
  EXPECT_EQ(loaded.facts.fullSize, QSize(1600, 1200));
  EXPECT_EQ(loaded.facts.bytes, static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(loaded.facts.verdict.state, jpeg::PictureState::Sound);

  // A box larger than the picture does not enlarge it: 1600 x 1200 stays as it is.
  const ui::LoadedPicture small = ui::LoadPicture(dir / "big.jpg", QSize(4000, 4000));
  EXPECT_EQ(small.image.size(), QSize(1600, 1200));
}

TEST(LoadPicture, ShowsADamagedPictureAsFarAsItDecodes) {
  TempDir dir;
  const std::string camera = testsupport::CameraPicture();
  // Half the bytes keep the header and the first rows but lose the rest of the picture data.
  WriteBytes(dir / "cut.jpg", camera.substr(0, camera.size() / 2));
  WriteBytes(dir / "text.jpg", "a text file named as a picture");
  const ui::LoadedPicture cut = ui::LoadPicture(dir / "cut.jpg", QSize(320, 240));
  // An ASSERT, because the pixel checks below need an image that reaches row 239.
  ASSERT_EQ(cut.image.size(), QSize(320, 240));
  EXPECT_EQ(cut.facts.verdict.damage, jpeg::Damage::PrematureEnd);
  // The rows that never came are grey, the first ones hold the picture.
  EXPECT_EQ(cut.image.pixelColor(160, 239), QColor(128, 128, 128));
  EXPECT_NE(cut.image.pixelColor(160, 0), QColor(128, 128, 128));

  // Bytes that are no JPEG give a null image and a verdict, while a file that cannot be read gives
  // a read error.
  const ui::LoadedPicture text = ui::LoadPicture(dir / "text.jpg", QSize(320, 240));
  EXPECT_TRUE(text.image.isNull());
  EXPECT_EQ(text.facts.verdict.state, jpeg::PictureState::NotJpeg);

  const ui::LoadedPicture gone = ui::LoadPicture(dir / "gone.jpg", QSize(320, 240));
  EXPECT_FALSE(gone.facts.readError.empty());
  // The size -1 tells an unread file from one that is empty.
  EXPECT_EQ(gone.facts.bytes, -1);
}

TEST(LoadPicture, TurnsThePictureUprightAsItsExifOrientationSays) {
  TempDir dir;
  // Orientation 6, little-endian: the camera was held a quarter turned.
  const std::string exif = std::string("Exif\0\0II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0", 20) +
                           std::string("\x01\0\0\0\x06\0\0\0\0\0\0\0", 12);
  // The Exif text holds zero bytes, so its two strings are built with explicit lengths, 20 and 12;
  // without them each would end at its first zero.
  WriteBytes(dir / "turned.jpg", testsupport::EncodePicture({.segments = {{0xE1, exif}}}));
  const ui::LoadedPicture loaded = ui::LoadPicture(dir / "turned.jpg", QSize(100, 100));
  // The picture is stored as 48 x 32 and fits the box unscaled, so the turn alone swaps the sides.
  // The facts give the upright size too.
  EXPECT_EQ(loaded.image.size(), QSize(32, 48));
  EXPECT_EQ(loaded.facts.fullSize, QSize(32, 48));
  // Turned a quarter clockwise: the stored picture's left column becomes the top row.
  WriteBytes(dir / "stored.jpg", testsupport::EncodePicture({}));
  const QImage stored = ui::LoadPicture(dir / "stored.jpg", QSize(100, 100)).image;
  // Turned pixel (x, y) comes from stored pixel (y, 31 - x): (0, 0) from (0, 31), (31, 0) from (0,
  // 0) and (0, 47) from (47, 31). Three corners tell this turn from the opposite one and from a
  // mirrored picture.
  EXPECT_EQ(loaded.image.pixel(0, 0), stored.pixel(0, 31));
  EXPECT_EQ(loaded.image.pixel(31, 0), stored.pixel(0, 0));
  EXPECT_EQ(loaded.image.pixel(0, 47), stored.pixel(47, 31));
  // The box applies to the upright picture: 32 x 48 halves to exactly 16 x 24. Fitting the stored
  // 48 x 32 first would end in another size.
  const ui::LoadedPicture fitted = ui::LoadPicture(dir / "turned.jpg", QSize(16, 24));
  EXPECT_EQ(fitted.image.size(), QSize(16, 24));
}

TEST(PictureLoader, DeliversOnlyTheLastRequestOfASlotAndEveryOtherRequest) {
  TempDir dir;
  for (int i = 0; i < 20; ++i)
    WriteBytes(dir / (std::to_string(i) + ".jpg"),
               testsupport::EncodePicture({.width = 64 + i, .height = 48}));
  ui::PictureLoader loader(2);
  std::vector<std::string> delivered;
  QObject::connect(&loader, &ui::PictureLoader::Loaded,
                   [&](std::uint64_t, const QImage&, const ui::PictureFacts& facts) {
                     delivered.push_back(facts.path);
                   });
  // All twenty requests name slot 0, so 19.jpg replaces the ones before it. The request for 0.jpg
  // that follows names no slot and must come through beside it.
  for (int i = 0; i < 20; ++i) loader.Request(dir / (std::to_string(i) + ".jpg"), QSize(32, 32), 0);
  loader.Request(dir / "0.jpg", QSize(32, 32));
  ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 2; }, 20000));
  // The wait above ends as soon as two pictures are there; these 50 ms give a replaced request the
  // time to turn up wrongly.
  QTest::qWait(50);
  EXPECT_EQ(delivered.size(), 2u);
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), dir / "19.jpg"), 1);
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), dir / "0.jpg"), 1);
}

// Starts the main window over a program folder whose Defekt folder holds a sound picture, one cut
// in half and a file that is no picture, in the order the tests step through them.
class Preview : public testing::Test {
 protected:
  // The files are written before the window starts, so they are in place whenever it reads the
  // folder.
  void SetUp() override {
    const std::string camera = testsupport::CameraPicture();
    WriteBytes(program_ / "Defekt/Defekt1_a.jpg", camera);
    WriteBytes(program_ / "Defekt/Defekt2_b.jpg", camera.substr(0, camera.size() / 2));
    WriteBytes(program_ / "Defekt/Defekt3_c.jpg", "no picture");
    form_ = testsupport::StartMainWindow(program_);
  }
  // Null as long as no preview has been made; with several, findChild gives one of them.
  QWidget* Window() { return form_->findChild<QWidget*>("PreviewWindow"); }
  QString Label(QWidget* window, const char* name) { return Child<QLabel>(*window, name)->text(); }
  // Waits for the picture's facts, which come from the loader's threads.
  QString FactsOf(QWidget* window) {
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one. Waiting for text tells new facts from old ones as long as the
    // label is emptied when the next picture is asked for.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !Label(window, "Label_PreviewFacts").isEmpty(); }, 20000));
    return Label(window, "Label_PreviewFacts");
  }

  // Declared before the form, so the form is destroyed first and the folder outlives it.
  TempDir program_;
  std::unique_ptr<app::TFormHaupt> form_;
};

TEST_F(Preview, OpensWithTheSpaceBarOnTheDefectPageAndFollowsTheList) {
  Child<QPushButton>(*form_, "BitBtn_DDS03")->click();
  auto* found = Child<QListWidget>(*form_, "FileListBox_Def1");
  ASSERT_EQ(found->count(), 3);
  found->setCurrentRow(0);
  // The key goes to the list, not to a button or the window.
  QTest::keyClick(found, Qt::Key_Space);
  QWidget* preview = Window();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->windowTitle(), "Vorschau");
  EXPECT_EQ(Label(preview, "Label_PreviewName"), "Defekt1_a.jpg");
  // The size is taken from a freshly encoded picture, so the expected text follows the encoder.
  const std::string size = std::to_string(testsupport::CameraPicture().size());
  EXPECT_EQ(FactsOf(preview), QString::fromStdString("320 × 240 Bildpunkte, " + size + " Bytes"));
  EXPECT_FALSE(Child<QLabel>(*preview, "Image_Preview")->pixmap().isNull());

  // A key in the preview moves the list's row from 0 to 1, and the preview shows that row.
  QTest::keyClick(preview, Qt::Key_Down);
  EXPECT_EQ(found->currentRow(), 1);
  EXPECT_EQ(Label(preview, "Label_PreviewName"), "Defekt2_b.jpg");
  EXPECT_TRUE(FactsOf(preview).endsWith("beschädigt: vorzeitiges Ende der Bilddaten"))
      << Label(preview, "Label_PreviewFacts").toStdString();

  // The other direction: a row chosen in the list changes the open preview.
  found->setCurrentRow(2);
  EXPECT_EQ(FactsOf(preview), "keine JPEG-Datei");

  // Space hides the preview without destroying it: the same pointer is visible again after the
  // menu action.
  QTest::keyClick(preview, Qt::Key_Space);
  EXPECT_FALSE(preview->isVisible());
  form_->findChild<QAction*>("PMenu02_VS")->trigger();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(Child<QAction>(*form_, "PMenu02_VS")->text(), "Vorschau");
}

TEST_F(Preview, OpensFromTheDuplicatePagesMenuAndStepsThroughItsLines) {
  auto* list = Child<QListWidget>(*form_, "ListBox_Dup02");
  // The list is filled directly, without a search. The empty line stands for the end of a set.
  duplicates::FillResultList(
      list, {program_ / "Defekt/Defekt1_a.jpg", program_ / "Defekt/Defekt2_b.jpg", ""});
  list->setCurrentRow(0);
  Child<QAction>(*form_, "PMenu03_VS")->trigger();
  // The last child of that name is taken, where Window() would ask for a single match.
  QWidget* preview = form_->findChildren<QWidget*>("PreviewWindow").back();
  ASSERT_TRUE(preview->isVisible());
  EXPECT_EQ(Label(preview, "Label_PreviewName"), "Defekt1_a.jpg");
  EXPECT_FALSE(FactsOf(preview).isEmpty());
  QTest::keyClick(preview, Qt::Key_Down);
  EXPECT_EQ(Label(preview, "Label_PreviewName"), "Defekt2_b.jpg");
  QTest::keyClick(preview, Qt::Key_Down);
  // On the empty line name and facts are cleared at once. FactsOf would not do here: it waits for
  // text and would fail after 20 seconds.
  EXPECT_EQ(Label(preview, "Label_PreviewName"), "");
  EXPECT_EQ(Label(preview, "Label_PreviewFacts"), "");
}

}  // namespace
