#include "ui/HelpViewer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpViewer"));
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  // The help text is local; a link out of it must not start a browser or go to the network.
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 600);
}

bool HelpViewer::ShowHelp(const std::string& helpFilePath, const std::string& topic,
                          const QString& title) {
  const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(helpFilePath)));
  // The browser would show an empty page for a file it cannot read; the caller wants nothing.
  QFile file(info.absoluteFilePath());
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return false;
  file.close();

  QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
  source.setFragment(QString::fromStdString(topic));
  browser_->setSource(source, QTextDocument::HtmlResource);
  // The file's title names all three languages, the reader reads one.
  const QString shown = title.isEmpty() ? browser_->documentTitle() : title;
  setWindowTitle(shown.isEmpty() ? QStringLiteral("Morvalen") : shown);
  show();
  raise();
  activateWindow();
  return true;
}

bool ShowHelp(QWidget* owner, const std::string& helpFilePath, const std::string& topic,
              const QString& title) {
  auto* viewer = owner->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
  if (viewer == nullptr) viewer = new HelpViewer(owner);
  return viewer->ShowHelp(helpFilePath, topic, title);
}

}  // namespace ui
