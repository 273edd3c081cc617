// Answers the modal dialogs that a test provokes, by pressing their buttons by object name.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace testsupport {

// While the object lives, every modal dialog that opens takes the next queued answer: the
// object name of the button to press ("OK", "Yes", "Abort", ...), or "<close>" to close it
// through its frame. The message text (the child label "Message") and the title of every
// dialog are recorded. A dialog that finds no answer queued is closed and recorded as
// unexpected, so that a test never hangs.
class DialogAnswerer : public QObject {
 public:
  explicit DialogAnswerer(QStringList answers = {});
  void Queue(const QString& answer) { answers_.append(answer); }

  const QStringList& Texts() const { return texts_; }
  const QStringList& Titles() const { return titles_; }
  int Unexpected() const { return unexpected_; }
  int Unanswered() const { return static_cast<int>(answers_.size()); }
  // Called with each dialog just before it is answered.
  std::function<void(QWidget*)> onDialog;

 private:
  void Poll();

  QStringList answers_;
  QStringList texts_;
  QStringList titles_;
  int unexpected_ = 0;
  QTimer timer_;
  QPointer<QWidget> last_;  // the dialog answered last, while it is still shown
};

}  // namespace testsupport
