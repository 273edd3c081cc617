// The program's one message dialog: a title, an optional standard icon, the text and a row of
// buttons, built anew for every message. Its words come from three built-in tables chosen by a
// language name, not from the text catalogue, so it can speak before the catalogue is set up.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>

class QPushButton;

namespace ui {

enum class MessageKind { Warning, Error, Information, Confirmation, Custom };

enum class DialogButton { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help };
inline constexpr int kDialogButtonCount = 11;

// A set of buttons as a 16-bit set, bit n standing for the button of value n.
class DialogButtons {
 public:
  constexpr DialogButtons() = default;
  constexpr DialogButtons(std::initializer_list<DialogButton> buttons) {
    for (DialogButton button : buttons) bits_ |= BitOf(button);
  }

  constexpr bool Contains(DialogButton button) const { return (bits_ & BitOf(button)) != 0; }
  constexpr int Count() const {
    int count = 0;
    for (std::uint16_t rest = bits_; rest != 0; rest &= rest - 1) ++count;
    return count;
  }
  constexpr std::uint16_t Bits() const { return bits_; }

 private:
  static constexpr std::uint16_t BitOf(DialogButton button) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(button));
  }
  std::uint16_t bits_ = 0;
};

// Result codes of the buttons. The frame (close box, system menu, Alt+F4) closes with
// kResultCancel whatever buttons the dialog shows; kResultNone belongs to Help, which never
// closes the dialog.
inline constexpr std::int32_t kResultNone = 0;
inline constexpr std::int32_t kResultOK = 1;
inline constexpr std::int32_t kResultCancel = 2;
inline constexpr std::int32_t kResultAbort = 3;
inline constexpr std::int32_t kResultRetry = 4;
inline constexpr std::int32_t kResultIgnore = 5;
inline constexpr std::int32_t kResultYes = 6;
inline constexpr std::int32_t kResultNo = 7;
inline constexpr std::int32_t kResultAll = 8;
inline constexpr std::int32_t kResultNoToAll = 9;
inline constexpr std::int32_t kResultYesToAll = 10;
inline constexpr std::int32_t kResultFrameClosed = kResultCancel;

std::int32_t ResultCodeOf(DialogButton button);

// Indexed by LanguageIndex; the name every caller passes to the dialog.
inline constexpr std::array<const char*, 3> LanguageNames{"deutsch", "english", "dutch"};

// The widths in pixels of the button captions plus 8, one entry per DialogButton, measured on
// first use and kept for the rest of the run; 0 means not measured yet.
const std::array<int, kDialogButtonCount>& MeasuredButtonWidths();
void ResetMeasuredButtonWidthsForTests();

// Width: the average advance of the letters A-Z and a-z (truncated); height: the font's height.
QSize AverageCharSize(const QFontMetrics& metrics);

// p * q / r rounded to the nearest integer, halves away from zero.
int ScaleRounded(int p, int q, int r);

// The dialog's spacings in pixels, derived from the average character size.
struct DialogMetrics {
  int horizontalMargin = 0;
  int verticalMargin = 0;
  int horizontalSpacing = 0;  // icon to text
  int verticalSpacing = 0;    // text to buttons
  int buttonWidth = 0;        // before the captions are taken into account
  int buttonHeight = 0;
  int buttonSpacing = 0;
  friend bool operator==(const DialogMetrics&, const DialogMetrics&) = default;
};
DialogMetrics ComputeDialogMetrics(int charWidth, int charHeight);

inline constexpr int kIconSize = 32;

// Where everything of the dialog goes, in client coordinates.
struct MessageFormLayout {
  QSize clientSize;
  QRect image;    // empty without an icon
  QRect message;  // the text label
  std::vector<QRect> buttons;
};
MessageFormLayout ComputeMessageFormLayout(const DialogMetrics& metrics, QSize textSize,
                                           bool hasIcon, int buttonCount, int buttonWidth,
                                           Qt::LayoutDirection direction);

// The text's size when drawn word-wrapped, tabs expanded, in a box `maxWidth` wide.
QSize MeasureMessageText(const QFontMetrics& metrics, const QString& text, int maxWidth);

// Called by the Help button with the help file and the dialog's help context.
using HelpHandler = std::function<void(const QString& helpFile, std::int32_t helpContext)>;
void SetHelpHandler(HelpHandler handler);
// The help file a dialog falls back on when it was given none; set when the user opens help.
void SetApplicationHelpFile(const QString& helpFile);
const QString& ApplicationHelpFile();

class TMessageForm : public QDialog {
  Q_OBJECT

 public:
  TMessageForm();

  void SetHelpContext(std::int32_t context) { helpContext_ = context; }
  std::int32_t HelpContext() const { return helpContext_; }
  void SetHelpFile(const QString& file) { helpFile_ = file; }
  const QString& HelpFile() const { return helpFile_; }
  // The button Escape presses; without one Escape does nothing.
  void SetCancelButton(QPushButton* button) { cancelButton_ = button; }

  void HelpButtonClick();
  // An error raised by the help system while the dialog ran; it ends the dialog and is raised
  // again by whoever showed it, once the dialog is gone.
  std::exception_ptr TakePendingError() { return std::exchange(pendingError_, nullptr); }

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool PressButtonWithAccelerator(int key);

  std::int32_t helpContext_ = 0;
  QString helpFile_;
  QPushButton* cancelButton_ = nullptr;
  std::exception_ptr pendingError_;
};

// A new, not yet shown dialog laid out for the text, kind and buttons, in the language named
// (case of A-Z ignored; an unknown name leaves the title and the captions empty).
std::unique_ptr<TMessageForm> BuildMessageForm(const QString& text, MessageKind kind,
                                               DialogButtons buttons, const QString& languageName);

// Shows the dialog modally and returns the result code of the button that closed it. A negative
// left or top keeps the centred position on that axis.
std::int32_t ShowMessageDialogAt(const QString& text, MessageKind kind, DialogButtons buttons,
                                 std::int32_t helpContext, const QString& languageName, int left,
                                 int top, const QString& helpFileName);
std::int32_t ShowMessageDialog(const QString& text, MessageKind kind, DialogButtons buttons,
                               std::int32_t helpContext, const QString& languageName);

// The standard display of a file error: the error's own text with an OK button.
void ShowErrorBox(const QString& text, const QString& languageName);

}  // namespace ui
