/*
 * Builds and runs a modal message box whose geometry is computed from font metrics instead of a Qt
 * layout. BuildMessageForm looks up the language, measures captions and text, computes all
 * rectangles and then creates the child widgets in them. ShowMessageDialogAt adds the help data
 * and position, runs the dialog and returns its code, or rethrows an error kept from the help
 * handler. Caption widths, the help handler and the fallback help file are shared by all dialogs
 * of the process and are not locked.
 */
#include "ui/MessageDialog.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace ui {
namespace {

// Both tables below take their row count from LanguageNames. A name added there without a matching
// row still compiles, but leaves null pointers in that row.
constexpr int kLanguageCount = static_cast<int>(LanguageNames.size());
constexpr int kKindsWithTitle = 4;  // every kind but Custom

// Row: language of LanguageNames; column: MessageKind.
constexpr const char* kTitles[kLanguageCount][kKindsWithTitle] = {
    {"Warnung", "Fehler", "Information", "Bestätigung"},
    {"Warning", "Error", "Information", "Confirm"},
    {"Let op", "Fout", "Informatie", "Bevestig"},
};

// Row: language of LanguageNames; column: DialogButton.
constexpr const char* kCaptions[kLanguageCount][kDialogButtonCount] = {
    {"&Ja", "&Nein", "OK", "Abbrechen", "&Abbrechen", "&Wiederholen", "&Ignorieren", "&Alle",
     "&Alle Nein", "A&lle Ja", "&Hilfe"},
    {"&Yes", "&No", "OK", "Abort", "&Abort", "&Retry", "&Ignore", "&All", "&No To All",
     "Yes To A&ll", "&Help"},
    {"&Ja", "&Nee", "OK", "Beëindigen", "&Beëindigen", "&Herhalen", "&Negeren", "&Alle",
     "&Nee op alles", "&Ja op alles", "&Help"},
};

// Object names stay the same in every language, so a button can be found by name whatever its
// caption says.
constexpr const char* kControlNames[kDialogButtonCount] = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"};

// Indexed by DialogButton value, whose order differs from the codes: Yes has value 0 but code 6.
constexpr std::int32_t kResultCodes[kDialogButtonCount] = {
    kResultYes,    kResultNo,  kResultOK,      kResultCancel,   kResultAbort, kResultRetry,
    kResultIgnore, kResultAll, kResultNoToAll, kResultYesToAll, kResultNone};

// Added to the measured caption so the text never touches the button's edge.
constexpr int kCaptionPadding = 8;

std::array<int, kDialogButtonCount> measuredButtonWidths{};
HelpHandler helpHandler;
QString applicationHelpFile;

constexpr int IndexOf(DialogButton button) { return static_cast<int>(button); }

std::optional<int> LanguageTableIndex(const QString& languageName) {
  QString lowered = languageName;
  for (QChar& c : lowered) {
    // Only A to Z are folded, so "Deutsch" becomes "deutsch" and gives index 0, while a name
    // outside the table gives no index.
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() - u'A' + u'a');
  }
  for (int i = 0; i < kLanguageCount; ++i) {
    if (lowered == QLatin1String(LanguageNames[i])) return i;
  }
  return std::nullopt;
}

QString Caption(DialogButton button, std::optional<int> language) {
  // The tables hold letters such as "ë" as UTF-8, so they must be decoded as such.
  return language ? QString::fromUtf8(kCaptions[*language][IndexOf(button)]) : QString();
}

QString Title(MessageKind kind, std::optional<int> language) {
  // Custom has the value 4, one past the last title column, and must be handled before the table
  // is indexed.
  if (kind == MessageKind::Custom) return QGuiApplication::applicationDisplayName();
  return language ? QString::fromUtf8(kTitles[*language][static_cast<int>(kind)]) : QString();
}

std::optional<QStyle::StandardPixmap> IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return QStyle::SP_MessageBoxWarning;
    case MessageKind::Error:
      return QStyle::SP_MessageBoxCritical;
    case MessageKind::Information:
      return QStyle::SP_MessageBoxInformation;
    case MessageKind::Confirmation:
      return QStyle::SP_MessageBoxQuestion;
    case MessageKind::Custom:
      break;
  }
  return std::nullopt;
}

// The caption as the button draws it: "&x" shows as "x", "&&" as "&".
QString DrawnCaption(const QString& caption) {
  QString drawn;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips the marker and takes the character after it, so "A&lle Ja" is measured as "Alle Ja". A
    // single '&' at the very end has nothing to mark and is kept.
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    drawn.append(caption[i]);
  }
  return drawn;
}

template <typename Visit>
void ForEachButton(DialogButtons buttons, Visit visit) {
  // Visits in enum order, however the set was written: {No, Yes} gives Yes first. Measuring and
  // button creation both go through here, which keeps the buttons in step with their rectangles.
  for (int i = 0; i < kDialogButtonCount; ++i) {
    const auto button = static_cast<DialogButton>(i);
    if (buttons.Contains(button)) visit(button);
  }
}

// Measures each requested caption the first time its button kind appears in the run and
// returns the widest stored width. Later dialogs reuse the stored widths, in any language.
int WidestCaption(const QFontMetrics& metrics, DialogButtons buttons, std::optional<int> language) {
  int widest = 0;
  ForEachButton(buttons, [&](DialogButton button) {
    int& width = measuredButtonWidths[IndexOf(button)];
    if (width == 0) {
      // The padding makes even an empty caption store 8, so 0 keeps its meaning of not yet
      // measured.
      width = metrics.horizontalAdvance(DrawnCaption(Caption(button, language))) + kCaptionPadding;
    }
    widest = std::max(widest, width);
  });
  return widest;
}

// The label draws only line feeds as breaks; callers join lines with carriage returns.
QString WithLineFeeds(const QString& text) {
  QString shown = text;
  // Pairs must be replaced first; otherwise "a\r\nb" would turn into two line breaks.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(u'\r', u'\n');
  return shown;
}

QRect ScreenGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

void CentreOnScreen(QWidget& form, const QRect& screen) {
  // The frame's size is known once the window exists.
  form.winId();
  const QSize outer = form.frameSize();
  // The frame is centred, not just the client area. On a screen starting at 0 and 1920 wide, a
  // frame of 400 goes to 960 - 200 = 760.
  form.move(screen.x() + screen.width() / 2 - outer.width() / 2,
            screen.y() + screen.height() / 2 - outer.height() / 2);
}

void AddImage(TMessageForm& form, QStyle::StandardPixmap icon, const QRect& place) {
  auto* image = new QLabel(&form);
  image->setObjectName("Image");
  image->setPixmap(form.style()->standardIcon(icon, nullptr, &form).pixmap(kIconSize, kIconSize));
  image->setGeometry(place);
}

void AddMessageLabel(TMessageForm& form, const QString& text, const QRect& place) {
  auto* message = new QLabel(&form);
  message->setObjectName("Message");
  // File names may contain '<' or '&': the text is shown exactly as given.
  message->setTextFormat(Qt::PlainText);
  // Must agree with the word wrap flag in MeasureMessageText, or the text would break differently
  // from the size reserved for it.
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message->setText(text);
  message->setGeometry(place);
}

QPushButton* FirstPresent(const std::array<QPushButton*, kDialogButtonCount>& made,
                          std::initializer_list<DialogButton> preference) {
  // The order of the list decides, not the order on screen; null means that none of these buttons
  // was made.
  for (DialogButton button : preference) {
    if (QPushButton* present = made[IndexOf(button)]) return present;
  }
  return nullptr;
}

void AddButtons(TMessageForm& form, DialogButtons buttons, std::optional<int> language,
                const std::vector<QRect>& places) {
  std::array<QPushButton*, kDialogButtonCount> made{};
  auto place = places.begin();
  ForEachButton(buttons, [&](DialogButton button) {
    auto* pushButton = new QPushButton(Caption(button, language), &form);
    pushButton->setObjectName(kControlNames[IndexOf(button)]);
    // places must hold one rectangle for each button in the set. BuildMessageForm ensures this by
    // laying out buttons.Count() of them.
    pushButton->setGeometry(*place++);
    if (button == DialogButton::Help) {
      QObject::connect(pushButton, &QPushButton::clicked, &form, &TMessageForm::HelpButtonClick);
    } else {
      // Every button except Help ends the dialog with its own code, which exec() then returns.
      const std::int32_t code = ResultCodeOf(button);
      QObject::connect(pushButton, &QPushButton::clicked, &form,
                       [&form, code] { form.done(code); });
    }
    made[IndexOf(button)] = pushButton;
  });
  if (QPushButton* defaultButton =
          FirstPresent(made, {DialogButton::OK, DialogButton::Yes, DialogButton::Retry})) {
    // Abort, Retry and Ignore together make Retry the default, since neither OK nor Yes is there.
    defaultButton->setDefault(true);
  }
  // Abort comes before OK: where OK goes on with a change to the user's files (the warning before
  // the reduction), Escape must never mean OK.
  form.SetCancelButton(FirstPresent(
      made, {DialogButton::Cancel, DialogButton::No, DialogButton::Abort, DialogButton::OK}));
  // made is indexed by enum value, so this finds the leftmost button, which need not be the
  // default: with Abort, Retry and Ignore the focus goes to Abort.
  const auto first = std::find_if(made.begin(), made.end(), [](QPushButton* b) { return b; });
  if (first != made.end()) (*first)->setFocus(Qt::OtherFocusReason);
}

}  // namespace

std::int32_t ResultCodeOf(DialogButton button) { return kResultCodes[IndexOf(button)]; }

const std::array<int, kDialogButtonCount>& MeasuredButtonWidths() { return measuredButtonWidths; }

void ResetMeasuredButtonWidthsForTests() { measuredButtonWidths.fill(0); }

QSize AverageCharSize(const QFontMetrics& metrics) {
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return {metrics.horizontalAdvance(kLetters) / static_cast<int>(kLetters.size()),
          metrics.height()};
}

int ScaleRounded(int p, int q, int r) {
  // The product is formed in 64 bits, so it cannot overflow int before the division; r must not be
  // zero.
  const long long numerator = static_cast<long long>(p) * q;
  const long long quotient = numerator / r;
  const long long remainder = numerator % r;
  // Round away from zero when the remainder is at least half of the divisor.
  if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(r))) {
    // Division truncates toward zero, so the correction follows the sign of the result. 10 * 7 / 4
    // gives 17 remainder 2 and becomes 18; -10 * 7 / 4 gives -17 remainder -2 and becomes -18.
    return static_cast<int>((numerator < 0) == (r < 0) ? quotient + 1 : quotient - 1);
  }
  return static_cast<int>(quotient);
}

DialogMetrics ComputeDialogMetrics(int charWidth, int charHeight) {
  // Horizontal sizes count quarters of the character width, vertical ones eighths of its height.
  // For a 7 by 16 character the margins are 14 and 16, the spacings 18 and 20, and a button is 88
  // by 28 with gaps of 7.
  return {
      .horizontalMargin = ScaleRounded(8, charWidth, 4),
      .verticalMargin = ScaleRounded(8, charHeight, 8),
      .horizontalSpacing = ScaleRounded(10, charWidth, 4),
      .verticalSpacing = ScaleRounded(10, charHeight, 8),
      .buttonWidth = ScaleRounded(50, charWidth, 4),
      .buttonHeight = ScaleRounded(14, charHeight, 8),
      .buttonSpacing = ScaleRounded(4, charWidth, 4),
  };
}

MessageFormLayout ComputeMessageFormLayout(const DialogMetrics& metrics, QSize textSize,
                                           bool hasIcon, int buttonCount, int buttonWidth,
                                           Qt::LayoutDirection direction) {
  // The block is the icon and text side by side. With those metrics, an icon and a text of 200 by
  // 16, it measures 200 + 32 + 18 = 250 by 32.
  QSize block = textSize;
  if (hasIcon) {
    block.rwidth() += kIconSize + metrics.horizontalSpacing;
    block.rheight() = std::max(block.height(), kIconSize);
  }
  // There is one gap fewer than buttons, so an empty set is handled apart to avoid a negative gap.
  // Two buttons of 88 with a gap of 7 need 183.
  const int groupWidth =
      buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * metrics.buttonSpacing : 0;

  MessageFormLayout layout;
  // The wider of block and button row sets the width. The example gives 250 + 28 = 278 by 32 + 28
  // + 20 + 32 = 112.
  layout.clientSize = {
      std::max(block.width(), groupWidth) + 2 * metrics.horizontalMargin,
      block.height() + metrics.buttonHeight + metrics.verticalSpacing + 2 * metrics.verticalMargin};
  const bool rightToLeft = direction == Qt::RightToLeft;
  // The difference of the widths is the room taken by icon and spacing, or 0 without an icon. In
  // the example the text starts at 50 + 14 = 64; mirrored, it starts at 278 - 64 - 200 = 14 and
  // the icon at 232.
  int messageLeft = block.width() - textSize.width() + metrics.horizontalMargin;
  if (rightToLeft) messageLeft = layout.clientSize.width() - messageLeft - textSize.width();
  layout.message = {QPoint(messageLeft, metrics.verticalMargin), textSize};
  if (hasIcon) {
    // Mirrored together with the text, so that the text never covers the icon.
    const int imageLeft = rightToLeft
                              ? layout.clientSize.width() - metrics.horizontalMargin - kIconSize
                              : metrics.horizontalMargin;
    layout.image = {imageLeft, metrics.verticalMargin, kIconSize, kIconSize};
  }
  // The row is centred and runs left to right in either direction. In the example it starts at
  // (278 - 183) / 2 = 47 and the second button follows at 142.
  int x = (layout.clientSize.width() - groupWidth) / 2;
  const int y = block.height() + metrics.verticalMargin + metrics.verticalSpacing;
  for (int i = 0; i < buttonCount; ++i) {
    layout.buttons.emplace_back(x, y, buttonWidth, metrics.buttonHeight);
    x += buttonWidth + metrics.buttonSpacing;
  }
  return layout;
}

QSize MeasureMessageText(const QFontMetrics& metrics, const QString& text, int maxWidth) {
  // The height of 0 does not limit the result; only the width makes the text wrap.
  return metrics.boundingRect(QRect(0, 0, maxWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, text)
      .size();
}

void SetHelpHandler(HelpHandler handler) { helpHandler = std::move(handler); }

void SetApplicationHelpFile(const QString& helpFile) { applicationHelpFile = helpFile; }

const QString& ApplicationHelpFile() { return applicationHelpFile; }

TMessageForm::TMessageForm()
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
  // BuildMessageForm takes all its measurements from the form's font, so it has to be set before
  // anything is measured.
  setFont(QApplication::font("QMessageBox"));
}

void TMessageForm::HelpButtonClick() {
  // The dialog's own help file takes precedence over the one shared by the application.
  const QString& file = helpFile_.isEmpty() ? ApplicationHelpFile() : helpFile_;
  if (file.isEmpty() || !helpHandler) return;
  // An exception must not travel through Qt's event loop: it is kept and raised again once
  // the dialog has closed.
  try {
    helpHandler(file, helpContext_);
  } catch (...) {
    pendingError_ = std::current_exception();
    // Only ends exec(); this code does not reach the caller, because ShowMessageDialogAt rethrows
    // the kept error before returning.
    done(kResultNone);
  }
}

// QDialog calls this when the frame closes it, so the result is 2 even if no Cancel button exists.
void TMessageForm::reject() { done(kResultFrameClosed); }

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    // Escape yields the code of the button it clicks, for example 7 when No stands in for Cancel.
    // Returning without a button keeps QDialog from rejecting the dialog itself.
    if (cancelButton_) cancelButton_->click();
    return;
  }
  // Shift is not in the mask, so a shifted letter still counts as plain.
  const bool plainKey =
      !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
  if (plainKey && PressButtonWithAccelerator(event->key())) return;
  QDialog::keyPressEvent(event);
}

// As in the system's own dialogs, the accelerator letter alone presses its button while the
// focus is on a button; Alt with the letter is served by Qt's mnemonics.
bool TMessageForm::PressButtonWithAccelerator(int key) {
  for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    const QKeySequence accelerator = button->shortcut();
    // A caption such as "&Ja" gives the button the shortcut Alt+J; key() drops the Alt and leaves
    // J to compare. If two captions share a letter, as "&Abort" and "&All" do, the first one found
    // is clicked.
    if (!accelerator.isEmpty() && accelerator[0].key() == key) {
      button->click();
      return true;
    }
  }
  return false;
}

std::unique_ptr<TMessageForm> BuildMessageForm(const QString& text, MessageKind kind,
                                               DialogButtons buttons, const QString& languageName) {
  auto form = std::make_unique<TMessageForm>();
  const std::optional<int> language = LanguageTableIndex(languageName);
  const QFontMetrics metrics = form->fontMetrics();
  const QSize charSize = AverageCharSize(metrics);
  const DialogMetrics dialogMetrics = ComputeDialogMetrics(charSize.width(), charSize.height());
  // All buttons share one width, so the widest caption in the set widens every one of them.
  const int buttonWidth =
      std::max(dialogMetrics.buttonWidth, WidestCaption(metrics, buttons, language));
  // The same converted text is measured and later shown, so the label fits its rectangle.
  const QString shownText = WithLineFeeds(text);
  const QRect screen = ScreenGeometry();
  const QSize textSize = MeasureMessageText(metrics, shownText, screen.width() / 2);
  const std::optional<QStyle::StandardPixmap> icon = IconOf(kind);
  const MessageFormLayout layout =
      ComputeMessageFormLayout(dialogMetrics, textSize, icon.has_value(), buttons.Count(),
                               buttonWidth, form->layoutDirection());

  // The size has to be fixed before centring, which reads the frame size.
  form->setFixedSize(layout.clientSize);
  CentreOnScreen(*form, screen);
  form->setWindowTitle(Title(kind, language));
  if (icon) AddImage(*form, *icon, layout.image);
  AddMessageLabel(*form, shownText, layout.message);
  AddButtons(*form, buttons, language, layout.buttons);
  return form;
}

std::int32_t ShowMessageDialogAt(const QString& text, MessageKind kind, DialogButtons buttons,
                                 std::int32_t helpContext, const QString& languageName, int left,
                                 int top, const QString& helpFileName) {
  const std::unique_ptr<TMessageForm> form = BuildMessageForm(text, kind, buttons, languageName);
  form->SetHelpContext(helpContext);
  form->SetHelpFile(helpFileName);
  // Each axis is overridden separately: left 100 with top -1 moves the dialog to x = 100 and keeps
  // the centred y.
  if (left >= 0) form->move(left, form->y());
  if (top >= 0) form->move(form->x(), top);
  const std::int32_t result = form->exec();
  // Checked before the result is used; the form is destroyed as the exception leaves this
  // function.
  if (std::exception_ptr error = form->TakePendingError()) std::rethrow_exception(error);
  return result;
}

std::int32_t ShowMessageDialog(const QString& text, MessageKind kind, DialogButtons buttons,
                               std::int32_t helpContext, const QString& languageName) {
  return ShowMessageDialogAt(text, kind, buttons, helpContext, languageName, -1, -1, QString());
}

void ShowErrorBox(const QString& text, const QString& languageName) {
  ShowMessageDialog(text, MessageKind::Error, {DialogButton::OK}, 0, languageName);
}

}  // namespace ui
