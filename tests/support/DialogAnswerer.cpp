/*
 * A repeating 5 ms timer looks for the active modal dialog, records its text and title, and then
 * answers it from the front of the queue. A modal dialog runs an event loop of its own, so the
 * timer still fires while the test waits inside it.
 */
#include "support/DialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace testsupport {

DialogAnswerer::DialogAnswerer(QStringList answers) : answers_(std::move(answers)) {
  connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::Poll);
  timer_.start(5);
}

void DialogAnswerer::Poll() {
  // Forgets a dialog once it is hidden, so that the same object shown again counts as new.
  if (last_ && !last_->isVisible()) last_ = nullptr;
  QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog || !dialog->isVisible() || dialog == last_) return;
  last_ = dialog;
  const auto* message = dialog->findChild<QLabel*>("Message");
  texts_.append(message ? message->text() : QString());
  titles_.append(dialog->windowTitle());
  if (onDialog) onDialog(dialog);
  if (answers_.isEmpty()) {
    ++unexpected_;
    dialog->close();
    return;
  }
  const QString answer = answers_.takeFirst();
  if (answer == "<close>") {
    dialog->close();
    return;
  }
  auto* button = dialog->findChild<QAbstractButton*>(answer);
  if (!button) {
    ++unexpected_;
    dialog->close();
    return;
  }
  button->click();
}

}  // namespace testsupport
