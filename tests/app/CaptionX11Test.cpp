// The titles as the X server holds them, which the window manager shows: Qt may decorate a
// title on its way there, which the offscreen platform never shows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include "app/Application.h"
#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "support/X11.h"
#include "ui/MessageDialog.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteBytes;

// The value of a text property of the window, as xprop prints it: NAME(TYPE) = "value".
QString PropertyOnce(WId window, const char* property) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window), property});
  if (!xprop.waitForFinished(5000)) return {};
  const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  const qsizetype first = line.indexOf('"');
  const qsizetype last = line.lastIndexOf('"');
  if (first < 0 || last <= first) return {};
  QString value = line.mid(first + 1, last - first - 1);
  value.replace("\\\"", "\"");
  value.replace("\\\\", "\\");
  return value;
}

// The property once the window has reached the server, given a few seconds to get there.
QString Property(const QWidget& window, const char* property) {
  const QDeadlineTimer deadline(5000);
  QString value;
  do {
    QCoreApplication::processEvents();
    value = PropertyOnce(window.winId(), property);
  } while (value.isEmpty() && !deadline.hasExpired());
  return value;
}

class TitlesOnX11 : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::X11Available()) GTEST_SKIP() << "no X server";
    app::NameApplication();
  }
};

TEST_F(TitlesOnX11, TheTitleBarReadsExactlyTheCaption) {
  TempDir dir;
  WriteBytes(dir / "Morvalen.ini", "[Optionen]\nSprache=10000\nSprachwahl=0\n");
  auto form = testsupport::StartMainWindow(dir);
  form->show();
  const QString caption = "Morvalen  V1.22      Release: 31.03.2002";
  EXPECT_EQ(Property(*form, "_NET_WM_NAME"), caption);
  EXPECT_EQ(Property(*form, "WM_NAME"), caption);
}

TEST_F(TitlesOnX11, MessageDialogsCarryTheirOwnTitles) {
  struct Case {
    ui::MessageKind kind;
    const char* language;
    const char* title;
  };
  const Case cases[] = {{ui::MessageKind::Information, "deutsch", "Information"},
                        {ui::MessageKind::Error, "deutsch", "Fehler"},
                        {ui::MessageKind::Warning, "english", "Warning"},
                        {ui::MessageKind::Confirmation, "dutch", "Bevestig"},
                        {ui::MessageKind::Confirmation, "deutsch", "Best\u00e4tigung"},
                        {ui::MessageKind::Custom, "deutsch", "Morvalen"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testsupport::DialogAnswerer answerer({"OK"});
    QString seen;
    answerer.onDialog = [&seen](QWidget* dialog) { seen = Property(*dialog, "_NET_WM_NAME"); };
    ui::ShowMessageDialog("Text", c.kind, {ui::DialogButton::OK}, 0, c.language);
    EXPECT_EQ(answerer.Unexpected(), 0);
    EXPECT_EQ(seen, QString::fromUtf8(c.title));
  }
}

}  // namespace
