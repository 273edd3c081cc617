// The program's own help window: the help file, an HTML text with named anchors, shown at a
// topic.
#pragma once

#include <string>

#include <QDialog>

class QTextBrowser;

namespace ui {

class HelpViewer : public QDialog {
  Q_OBJECT

 public:
  explicit HelpViewer(QWidget* parent = nullptr);

  // Shows the help file scrolled to the anchor `topic` under `title` (the file's own title when
  // empty) and brings the window to the front. False, with the window left as it was, when the
  // file cannot be read.
  bool ShowHelp(const std::string& helpFilePath, const std::string& topic,
                const QString& title = {});

 private:
  QTextBrowser* browser_;
};

// Shows the help file at `topic` in the one help window of `owner`, made on first use and
// ending with the owner. False, with nothing shown, when the file cannot be read.
bool ShowHelp(QWidget* owner, const std::string& helpFilePath, const std::string& topic,
              const QString& title = {});

}  // namespace ui
