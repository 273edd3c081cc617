// The program's pictures come without an image-format plugin. A program of its own, for Qt keeps
// a plugin loaded once any test in the same process has loaded it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <memory>
#include <string>

#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/TrashHome.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::TempDir;
using testsupport::WriteBytes;

const testsupport::TrashHome& kTrash = testsupport::TrashHome::Get();

// The image-format plugins this process has loaded; Qt keeps a plugin mapped once it is loaded.
QStringList LoadedImageFormatPlugins() {
  QFile maps("/proc/self/maps");
  EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
  QStringList plugins;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    if (path.contains("/imageformats/") && !plugins.contains(path)) plugins << path;
  }
  return plugins;
}

// Painting is left out: the style draws the frame of a group box from a picture file of its own.
TEST(Pictures, TheWindowItsPagesDialogsAndMessagesGetTheirPicturesWithoutAnImageFormatPlugin) {
  TempDir program;
  WriteBytes(program.Path() + "Morvalen.ini", "[Optionen]\nSprachwahl=0\n");
  std::string folder = program.Path();
  folder.pop_back();
  auto form = std::make_unique<app::TFormHaupt>(folder);
  form->CompleteWindow();
  {
    DialogAnswerer answerer({"OK", "OK", "OK"});
    for (ui::MessageKind kind :
         {ui::MessageKind::Warning, ui::MessageKind::Error, ui::MessageKind::Information})
      form->ShowMessage("Text", kind, {ui::DialogButton::OK});
    EXPECT_EQ(answerer.Unanswered(), 0);
  }
  EXPECT_EQ(LoadedImageFormatPlugins(), QStringList());

  // The check sees a plugin that is loaded: a GIF has no reader of Qt's own.
  QImageReader(QString("probe.gif")).canRead();
  EXPECT_FALSE(LoadedImageFormatPlugins().isEmpty());
}

}  // namespace
