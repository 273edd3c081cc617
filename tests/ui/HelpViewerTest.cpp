/*
 * Opens help files through ui::ShowHelp and checks what the reader gets to see: the window title,
 * the topic at the top of the view, and that repeated calls share one window. The viewer is looked
 * up below the owner widget, and the visible position is read from its text browser. A generated
 * file with two distant topics serves the cases on jumping and failing. The last case reads the
 * program's own help file and compares its link targets with its anchors.
 */
#include "ui/HelpViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <QApplication>
#include <QPoint>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWidget>

#include "support/TempDir.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using ui::HelpViewer;

// Two topics, each followed by enough text that the second lies far below the first screen.
std::string TwoTopicHelp() {
  // The filler follows the second heading as well. Without text below it, the view could not
  // scroll far enough to bring that heading to the top.
  std::string filler;
  for (int i = 0; i < 150; ++i) filler += "<p>Absatz " + std::to_string(i) + "</p>\n";
  return "<html><head><meta charset=\"utf-8\"><title>Testhilfe</title></head><body>\n"
         "<h1><a name=\"Anfang\"></a>Anfang</h1>\n" +
         filler + "<h2><a name=\"Inhalt\"></a>Inhalt – Übersicht</h2>\n" + filler +
         "</body></html>\n";
}

// Null as long as no viewer exists below the owner.
QTextBrowser* BrowserOf(QWidget& owner) {
  auto* viewer = owner.findChild<HelpViewer*>();
  return viewer ? viewer->findChild<QTextBrowser*>("HelpBrowser") : nullptr;
}

// The text of the first line the reader sees.
std::string TopLine(QTextBrowser& browser) {
  // Pending layout and scrolling have to be finished first, or the position would still be the old
  // one.
  QApplication::processEvents();
  return browser.cursorForPosition(QPoint(10, 10)).block().text().toStdString();
}

// Looks at all windows of the application, so a viewer that did not belong to the owner would be
// noticed too.
bool AnyHelpViewerVisible() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<HelpViewer*>(window) && window->isVisible()) return true;
  }
  return false;
}

TEST(HelpViewerTest, OpensTheFileAtTheTopicInOneReusedWindow) {
  TempDir folder;
  WriteBytes(folder / "Morvalen.hlp", TwoTopicHelp());
  QWidget owner;

  ASSERT_TRUE(ui::ShowHelp(&owner, folder / "Morvalen.hlp", "Inhalt"));
  QTextBrowser* browser = BrowserOf(owner);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->window()->isVisible());
  EXPECT_EQ(browser->window()->windowTitle().toStdString(), "Testhilfe");
  EXPECT_EQ(TopLine(*browser), "Inhalt – Übersicht");

  // The second call jumps backwards in the same document, and the title passed here takes
  // precedence over the one in the file.
  ASSERT_TRUE(ui::ShowHelp(&owner, folder / "Morvalen.hlp", "Anfang", "Eigener Titel"));
  EXPECT_EQ(browser->window()->windowTitle().toStdString(), "Eigener Titel");
  EXPECT_EQ(owner.findChildren<HelpViewer*>().size(), 1);
  EXPECT_EQ(BrowserOf(owner), browser);
  EXPECT_EQ(TopLine(*browser), "Anfang");
}

TEST(HelpViewerTest, AFileThatCannotBeReadShowsNothing) {
  TempDir folder;
  QWidget owner;
  EXPECT_FALSE(ui::ShowHelp(&owner, folder / "Morvalen.hlp", "Inhalt"));
  // A folder exists but is no readable file, so it has to fail just like the missing file above.
  EXPECT_FALSE(ui::ShowHelp(&owner, folder.Path(), "Inhalt"));
  EXPECT_FALSE(AnyHelpViewerVisible());

  // A failure while the window is open leaves it showing what it showed.
  WriteBytes(folder / "Morvalen.hlp", TwoTopicHelp());
  ASSERT_TRUE(ui::ShowHelp(&owner, folder / "Morvalen.hlp", "Inhalt"));
  EXPECT_FALSE(ui::ShowHelp(&owner, folder / "missing.hlp", "Anfang"));
  QTextBrowser* browser = BrowserOf(owner);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->window()->isVisible());
  EXPECT_EQ(TopLine(*browser), "Inhalt – Übersicht");
}

// The pattern needs one capture group, whose text is collected. The set merges repeated links to
// the same topic.
std::set<QString> Captures(const QString& text, const QString& pattern) {
  std::set<QString> found;
  auto matches = QRegularExpression(pattern).globalMatch(text);
  while (matches.hasNext()) found.insert(matches.next().captured(1));
  return found;
}

TEST(HelpViewerTest, TheProgramsHelpFileOpensAtItsContentsAndEveryLinkHasItsTopic) {
  // Found relative to this source file, so the source tree has to be present when the test runs.
  const std::string path =
      (std::filesystem::path(__FILE__).parent_path() / "../../resources/Morvalen.hlp").string();
  const QString text = QString::fromStdString(ReadBytes(path));
  const std::set<QString> anchors = Captures(text, R"re((?:name|id)="([^"]+)")re");
  const std::set<QString> links = Captures(text, R"re(href="#([^"]+)")re");
  EXPECT_TRUE(anchors.count("Inhalt"));
  // Guards the loop below, which would pass without checking anything if the pattern found no
  // links.
  EXPECT_GT(links.size(), 20u);
  for (const QString& link : links) EXPECT_TRUE(anchors.count(link)) << link.toStdString();

  QWidget owner;
  ASSERT_TRUE(ui::ShowHelp(&owner, path, "Inhalt"));
  QTextBrowser* browser = BrowserOf(owner);
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->documentTitle().isEmpty());
  EXPECT_NE(TopLine(*browser).find("Inhalt"), std::string::npos);
}

}  // namespace
