/*
 * Drives the message dialogs in two ways. Metrics, layout and form content are checked on values
 * and on forms that are built but never shown, while keys, clicks, placement and help are checked
 * on dialogs really opened modally. The modal calls block, so the test code has to run from a
 * timer inside the dialog's own event loop and copy out what it wants to check before the dialog
 * is destroyed. Button width measurements, the help handler, the help file and some application
 * properties outlive a single test, so tests that touch them reset or restore them.
 */
#include "ui/MessageDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "support/DialogAnswerer.h"

namespace {

using ui::DialogButton;
using ui::DialogButtons;
using ui::MessageKind;
using ui::TMessageForm;

using DialogAction = std::function<void(TMessageForm&)>;

// Runs `show`, which opens a message dialog modally, and hands the dialog to `act` once it is
// up and has the keyboard. A dialog still open seconds after `act` is failed and closed, so a
// key that does nothing never hangs the test. Every dialog must be gone when `show` returns.
int RunDialog(const std::function<int()>& show, const DialogAction& act) {
  bool acted = false;
  QPointer<TMessageForm> shown;
  // Started just before `act` runs, so the three second limit counts from the action and not from
  // the opening of the dialog.
  QElapsedTimer sinceAct;
  // Declared after the variables its lambda captures by reference, so it is destroyed first and
  // cannot fire into dead locals, even when `show` throws.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    if (!acted) {
      // A window can be visible before the window system activates it, and until then it has no
      // focus widget for keys to reach. Returning here simply tries again at the next tick, 5 ms
      // later.
      if (!dialog->isActiveWindow()) return;
      // Set before `act` is called, so no later tick can run the action a second time. From here
      // on the ticks only watch the time limit.
      acted = true;
      shown = dialog;
      sinceAct.start();
      act(*dialog);
    } else if (sinceAct.elapsed() > 3000) {
      ADD_FAILURE() << "the dialog stayed open";
      dialog->done(-1);
    }
  });
  poll.start(5);
  // Blocks while the dialog is open, and the timer ticks are delivered by the event loop running
  // inside it. If it throws, the checks below are skipped, so a test that expects an exception has
  // to check for leftover dialogs itself.
  const int result = show();
  EXPECT_TRUE(acted) << "no dialog was shown";
  EXPECT_TRUE(shown.isNull()) << "the dialog outlived its call";
  return result;
}

// Always asks in German, which the key tests rely on: the Abort caption is "&Abbrechen", so A is
// its shortcut letter.
int Show(MessageKind kind, DialogButtons buttons, const DialogAction& act) {
  return RunDialog(
      [&] { return ui::ShowMessageDialog("Die Suche ist beendet.", kind, buttons, 0, "deutsch"); },
      act);
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Looked up again for each key, because the key before may have moved the focus or closed the
  // dialog. Without a focus widget, as can happen in a dialog without buttons, the key goes to the
  // dialog itself.
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeModalWidget();
  if (!target) {
    ADD_FAILURE() << "no dialog left to take key " << key;
    return;
  }
  QTest::keyClick(target, key, modifiers);
}

// The returned action owns copies of the keys and modifiers, so it can sit in a table of cases and
// run long after the braced list that built it is gone.
DialogAction Keys(std::vector<Qt::Key> keys, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [keys, modifiers](TMessageForm&) {
    for (Qt::Key key : keys) Press(key, modifiers);
  };
}

// Keeps only the pointer to the name, so pass a string literal or something else that outlives the
// action.
DialogAction Click(const char* buttonName) {
  return [buttonName](TMessageForm& dialog) {
    auto* button = dialog.findChild<QPushButton*>(buttonName);
    // A failed ASSERT returns from this lambda only, not from the test. The dialog then stays open
    // until the time limit in RunDialog closes it.
    ASSERT_NE(button, nullptr) << buttonName;
    QTest::mouseClick(button, Qt::LeftButton);
  };
}

void CloseFrame(TMessageForm& dialog) { dialog.close(); }

QStringList ButtonNames(const QWidget& form) {
  QStringList names;
  // The names come in the order of the form's child list, which says nothing about where the
  // buttons are placed. Tests that care about the visible order compare x coordinates as well.
  for (const QPushButton* button : form.findChildren<QPushButton*>()) {
    names.append(button->objectName());
  }
  return names;
}

// Sets an application-wide property for one test and puts the old value back.
template <typename Value>
class Restore {
 public:
  // The old value is read in the initialiser list, before the body sets the new one. Swapping the
  // two would make the destructor restore the test's own value. Keep the object in a named local,
  // as a temporary would put the old value back at once.
  Restore(Value (*get)(), void (*set)(const Value&), const Value& value) : set_(set), old_(get()) {
    set_(value);
  }
  ~Restore() { set_(old_); }

 private:
  void (*set_)(const Value&);
  Value old_;
};

TEST(DialogMetricsTest, ScaleRoundsHalvesAwayFromZero) {
  struct Case {
    int p, q, r, expected;
  };
  // The exact halves are the telling rows: 50 * 5 / 4 = 62.5 gives 63 and -62.5 gives -63,
  // whichever factor carries the sign. Plain integer division would give 62, and adding a half
  // before truncating would be wrong for negatives. 14 * 13 / 8 = 22.75 gives 23, and a negative
  // divisor must work too.
  const Case cases[] = {
      {8, 6, 4, 12},   {50, 5, 4, 63},  {-50, 5, 4, -63}, {50, -5, 4, -63}, {1, 1, 2, 1},
      {-1, 1, 2, -1},  {3, 1, 4, 1},    {1, 1, 4, 0},     {-1, 1, 4, 0},    {-3, 1, 4, -1},
      {10, 13, 8, 16}, {14, 13, 8, 23}, {1, 1, -2, -1},   {0, 7, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ScaleRounded(c.p, c.q, c.r), c.expected) << c.p << " * " << c.q << " / " << c.r;
  }
}

TEST(DialogMetricsTest, SpacingsForAverageCharacterSixByThirteen) {
  const ui::DialogMetrics expected{.horizontalMargin = 12,
                                   .verticalMargin = 13,
                                   .horizontalSpacing = 15,
                                   .verticalSpacing = 16,
                                   .buttonWidth = 75,
                                   .buttonHeight = 23,
                                   .buttonSpacing = 6};
  EXPECT_EQ(ui::ComputeDialogMetrics(6, 13), expected);
}

TEST(MessageFormLayoutTest, PlacesIconTextAndButtons) {
  const ui::DialogMetrics metrics = ui::ComputeDialogMetrics(6, 13);
  struct Case {
    const char* name;
    QSize text;
    bool icon;
    int buttonCount;
    int buttonWidth;
    Qt::LayoutDirection direction;
    QSize client;
    QRect image;
    QRect message;
    QPoint firstButton;
  };
  // With margins 12 and 13 and gaps 15 and 16, the first row is 12 + 32 + 15 + 100 + 12 = 171 wide
  // and 13 + 32 + 16 + 23 + 13 = 97 high, with its button at (171 - 75) / 2 = 48. In the second,
  // three buttons need 3 * 80 + 2 * 6 = 252, plus margins 276. Without buttons the height still
  // includes the button row: 13 + 50 + 16 + 23 + 13 = 115. Right to left, the icon starts at 261 -
  // 12 - 32 = 217 and the text at 217 - 15 - 100 = 102.
  const Case cases[] = {
      // A line lower than the icon: the block is 32 high, the button sits below the icon.
      {"short text beside icon",
       {100, 14},
       true,
       1,
       75,
       Qt::LeftToRight,
       {171, 97},
       {12, 13, 32, 32},
       {59, 13, 100, 14},
       {48, 61}},
      {"buttons wider than text",
       {40, 28},
       false,
       3,
       80,
       Qt::LeftToRight,
       {276, 93},
       {},
       {12, 13, 40, 28},
       {12, 57}},
      {"no buttons",
       {200, 50},
       true,
       0,
       75,
       Qt::LeftToRight,
       {271, 115},
       {12, 13, 32, 32},
       {59, 13, 200, 50},
       {}},
      {"right to left",
       {100, 14},
       true,
       3,
       75,
       Qt::RightToLeft,
       {261, 97},
       {217, 13, 32, 32},
       {102, 13, 100, 14},
       {12, 61}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::MessageFormLayout layout = ui::ComputeMessageFormLayout(
        metrics, c.text, c.icon, c.buttonCount, c.buttonWidth, c.direction);
    EXPECT_EQ(layout.clientSize, c.client);
    EXPECT_EQ(layout.image, c.image);
    EXPECT_EQ(layout.message, c.message);
    // An ASSERT, because the loop below indexes `layout.buttons` up to the expected count.
    ASSERT_EQ(static_cast<int>(layout.buttons.size()), c.buttonCount);
    for (int i = 0; i < c.buttonCount; ++i) {
      // The 6 is the button spacing for this character size. The same formula holds for the right
      // to left case: icon and text are mirrored, but button 0 stays leftmost.
      const QPoint expected = c.firstButton + QPoint(i * (c.buttonWidth + 6), 0);
      EXPECT_EQ(layout.buttons[i], QRect(expected, QSize(c.buttonWidth, 23))) << "button " << i;
    }
  }
}

TEST(MessageFormTest, InformationInGermanShowsIconTextAndCentredOkButton) {
  const auto form = ui::BuildMessageForm("Die Suche ist beendet.", MessageKind::Information,
                                         {DialogButton::OK}, "deutsch");
  EXPECT_EQ(form->windowTitle(), "Information");
  const auto* image = form->findChild<QLabel*>("Image");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(32, 32));
  EXPECT_FALSE(image->pixmap().isNull());
  const auto* message = form->findChild<QLabel*>("Message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), "Die Suche ist beendet.");
  EXPECT_TRUE(message->wordWrap());
  EXPECT_GT(message->x(), image->geometry().right());

  ASSERT_EQ(ButtonNames(*form), QStringList{"OK"});
  const auto* ok = form->findChild<QPushButton*>("OK");
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
  // Compares the gap left of the button with the gap right of it. An odd remainder cannot be split
  // evenly, for instance 97 into 48 and 49, so a difference of one pixel is allowed.
  EXPECT_LE(std::abs(ok->x() - (form->width() - ok->x() - ok->width())), 1);
  EXPECT_GT(ok->y(), message->geometry().bottom());

  EXPECT_EQ(form->font(), QApplication::font("QMessageBox"));
  // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST(MessageFormTest, ButtonsFollowValueOrderWithTheirCaptions) {
  struct Case {
    const char* language;
    const char* title;
    QStringList captions;  // OK, Cancel, Abort
  };
  // The mixed spellings show that the language is matched without regard to case. An unknown or
  // empty language yields empty title and captions, but the buttons themselves must still exist.
  // Cancel and Abort share their word and differ only in the ampersand that marks a shortcut
  // letter.
  const Case cases[] = {
      {"deutsch", "Warnung", {"OK", "Abbrechen", "&Abbrechen"}},
      {"English", "Warning", {"OK", "Abort", "&Abort"}},
      {"DUTCH", "Let op", {"OK", "Beëindigen", "&Beëindigen"}},
      {"français", "", {"", "", ""}},
      {"", "", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Requested out of order: the row still follows the buttons' values.
    const auto form = ui::BuildMessageForm(
        "Text", MessageKind::Warning, {DialogButton::Abort, DialogButton::OK, DialogButton::Cancel},
        QString::fromUtf8(c.language));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.title));
    const QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
    ASSERT_EQ(ButtonNames(*form), (QStringList{"OK", "Cancel", "Abort"}));
    for (int i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->text(), c.captions[i]) << buttons[i]->objectName().toStdString();
      if (i > 0) {
        EXPECT_GT(buttons[i]->x(), buttons[i - 1]->geometry().right());
      }
    }
  }
}

TEST(MessageFormTest, CustomKindHasApplicationTitleAndNoIcon) {
  const Restore<QString> name(&QGuiApplication::applicationDisplayName,
                              &QGuiApplication::setApplicationDisplayName, "Morvalen 1.22");
  // For this kind the title does not depend on the language, so even an unknown one, which leaves
  // a warning's title empty, gives the application's name.
  for (const char* language : {"english", "français"}) {
    SCOPED_TRACE(language);
    const auto form = ui::BuildMessageForm("Text", MessageKind::Custom, {DialogButton::OK},
                                           QString::fromUtf8(language));
    EXPECT_EQ(form->windowTitle(), "Morvalen 1.22");
    EXPECT_EQ(form->findChild<QLabel*>("Image"), nullptr);
  }
}

TEST(MessageFormTest, CarriageReturnsAndLongLinesGiveSeveralLines) {
  const auto form = ui::BuildMessageForm("eins\rzwei\r\ndrei\nvier", MessageKind::Information,
                                         {DialogButton::OK}, "deutsch");
  const auto* message = form->findChild<QLabel*>("Message");
  const int lineHeight = form->fontMetrics().height();
  // A lone CR, a CR LF pair and a lone LF each become one line break. If the pair counted twice
  // there would be five lines, which the upper height limit below also rules out.
  EXPECT_EQ(message->text(), "eins\nzwei\ndrei\nvier");
  EXPECT_GE(message->height(), 4 * lineHeight);
  EXPECT_LT(message->height(), 5 * lineHeight);

  const QString longLine = QString("Die Datei wurde verschoben. ").repeated(20);
  const auto wide =
      ui::BuildMessageForm(longLine, MessageKind::Information, {DialogButton::OK}, "deutsch");
  const auto* wrapped = wide->findChild<QLabel*>("Message");
  const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
  // A long text wraps at no more than half the screen width. The lower limit of a quarter catches
  // a label that was wrapped far too narrow.
  EXPECT_LE(wrapped->width(), screenWidth / 2);
  EXPECT_GT(wrapped->width(), screenWidth / 4);
  EXPECT_GE(wrapped->height(), 3 * lineHeight);
}

TEST(MessageFormTest, ShortTextBesideIconKeepsButtonsBelowIcon) {
  const auto withIcon =
      ui::BuildMessageForm("Kurz.", MessageKind::Warning, {DialogButton::OK}, "deutsch");
  const auto withoutIcon =
      ui::BuildMessageForm("Kurz.", MessageKind::Custom, {DialogButton::OK}, "deutsch");
  const int textHeight = withIcon->findChild<QLabel*>("Message")->height();
  // The comparison below only makes sense if the icon is the taller of the two. With a font whose
  // single line reaches 32 pixels, both forms would have the same block height.
  ASSERT_LT(textHeight, 32);
  const QRect image = withIcon->findChild<QLabel*>("Image")->geometry();
  const int buttonTop = withIcon->findChild<QPushButton*>("OK")->y();
  EXPECT_GT(buttonTop, image.bottom());
  // Without an icon the text alone sets the block height, with one it is 32. A text 14 pixels high
  // therefore moves the button down by 18.
  EXPECT_EQ(buttonTop - withoutIcon->findChild<QPushButton*>("OK")->y(), 32 - textHeight);
}

TEST(MessageFormTest, RightToLeftMirrorsTextAndIcon) {
  // The setter takes its argument by value, while Restore stores a pointer to a function taking a
  // const reference, hence the small lambda. It must capture nothing, or it would not convert to a
  // function pointer.
  const Restore<Qt::LayoutDirection> direction(
      &QGuiApplication::layoutDirection,
      [](const Qt::LayoutDirection& d) { QGuiApplication::setLayoutDirection(d); },
      Qt::RightToLeft);
  const auto form = ui::BuildMessageForm("Die Suche ist beendet.", MessageKind::Warning,
                                         {DialogButton::OK, DialogButton::Abort}, "deutsch");
  EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
  const QRect image = form->findChild<QLabel*>("Image")->geometry();
  const QRect message = form->findChild<QLabel*>("Message")->geometry();
  const QSize charSize = ui::AverageCharSize(form->fontMetrics());
  const int margin = ui::ComputeDialogMetrics(charSize.width(), charSize.height()).horizontalMargin;
  EXPECT_LT(message.right(), image.left());
  // QRect::right() is the last column inside the rectangle, so the width needs the extra 1. In a
  // form 261 wide with the icon at 217, right() is 248 and the margin is 261 - 1 - 248 = 12.
  EXPECT_EQ(form->width() - 1 - image.right(), margin);
}

TEST(MeasuredButtonWidthsTest, CaptionsAreMeasuredOnceForTheWholeRun) {
  // The widths are shared by the whole process, so forms built by earlier tests may already have
  // filled them. Without the reset the result would depend on test order.
  ui::ResetMeasuredButtonWidthsForTests();
  // Held as a reference on purpose: the checks below read the table again after each form is built
  // and must see the new entries.
  const auto& widths = ui::MeasuredButtonWidths();
  const auto german = ui::BuildMessageForm(
      "Text", MessageKind::Warning, {DialogButton::Abort, DialogButton::YesToAll}, "deutsch");
  const QFontMetrics metrics = german->fontMetrics();
  // The expected width is that of the caption without its ampersand, plus 8 pixels of padding. A
  // width of 0 stands for a button not measured yet.
  const int abbrechen = metrics.horizontalAdvance("Abbrechen") + 8;
  EXPECT_EQ(widths[static_cast<int>(DialogButton::Abort)], abbrechen);
  EXPECT_EQ(widths[static_cast<int>(DialogButton::YesToAll)],
            metrics.horizontalAdvance("Alle Ja") + 8);
  EXPECT_EQ(widths[static_cast<int>(DialogButton::OK)], 0);

  const auto english = ui::BuildMessageForm("Text", MessageKind::Warning,
                                            {DialogButton::OK, DialogButton::Abort}, "english");
  // If both words happened to be equally wide in this font, the next check could not tell a kept
  // German width from a fresh English one.
  ASSERT_NE(metrics.horizontalAdvance("Abort") + 8, abbrechen);
  EXPECT_EQ(widths[static_cast<int>(DialogButton::Abort)], abbrechen);
  EXPECT_EQ(widths[static_cast<int>(DialogButton::OK)], metrics.horizontalAdvance("OK") + 8);
}

TEST(MeasuredButtonWidthsTest, UnknownLanguageStoresPaddingAndKeepsMinimumWidth) {
  ui::ResetMeasuredButtonWidthsForTests();
  const auto form =
      ui::BuildMessageForm("Text", MessageKind::Warning, {DialogButton::OK}, "français");
  // The caption is empty, so only the padding of 0 + 8 is stored. The button still gets the
  // standard width, which acts as a lower limit.
  EXPECT_EQ(ui::MeasuredButtonWidths()[static_cast<int>(DialogButton::OK)], 8);
  const QSize charSize = ui::AverageCharSize(form->fontMetrics());
  EXPECT_EQ(form->findChild<QPushButton*>("OK")->width(),
            ui::ComputeDialogMetrics(charSize.width(), charSize.height()).buttonWidth);
}

TEST(MessageDialogKeysTest, KeysAndClicksGiveResultCodes) {
  using enum DialogButton;
  struct Case {
    const char* name;
    MessageKind kind;
    DialogButtons buttons;
    DialogAction act;
    int expected;
  };
  const DialogButtons okAbort{OK, Abort};
  const DialogButtons yesNo{Yes, No};
  // Each result is the number of the button pressed, and the frame's close box gives 2 even when
  // no Cancel button is there. Escape picks the first of Cancel, No, Abort and OK that is present.
  // A plain shortcut letter works like the same letter with Alt.
  const Case cases[] = {
      {"information: Enter", MessageKind::Information, {OK}, Keys({Qt::Key_Return}), 1},
      {"information: Escape", MessageKind::Information, {OK}, Keys({Qt::Key_Escape}), 1},
      {"warning: Enter", MessageKind::Warning, okAbort, Keys({Qt::Key_Return}), 1},
      {"warning: Tab, Enter", MessageKind::Warning, okAbort, Keys({Qt::Key_Tab, Qt::Key_Return}),
       3},
      {"warning: Tab wraps round", MessageKind::Warning, okAbort,
       Keys({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}), 1},
      {"warning: Escape presses Abort, never OK", MessageKind::Warning, okAbort,
       Keys({Qt::Key_Escape}), 3},
      {"warning: click Abort", MessageKind::Warning, okAbort, Click("Abort"), 3},
      {"warning: close box", MessageKind::Warning, okAbort, CloseFrame, 2},
      {"warning: Alt+A", MessageKind::Warning, okAbort, Keys({Qt::Key_A}, Qt::AltModifier), 3},
      {"warning: letter A", MessageKind::Warning, okAbort, Keys({Qt::Key_A}), 3},
      {"confirmation: Enter", MessageKind::Confirmation, yesNo, Keys({Qt::Key_Return}), 6},
      {"confirmation: Escape", MessageKind::Confirmation, yesNo, Keys({Qt::Key_Escape}), 7},
      {"confirmation: close box", MessageKind::Confirmation, yesNo, CloseFrame, 2},
      {"confirmation: Alt+N", MessageKind::Confirmation, yesNo, Keys({Qt::Key_N}, Qt::AltModifier),
       7},
      {"Escape prefers Cancel to No",
       MessageKind::Confirmation,
       {Yes, No, Cancel},
       Keys({Qt::Key_Escape}),
       2},
      {"Escape prefers No to Abort",
       MessageKind::Confirmation,
       {Yes, No, Abort},
       Keys({Qt::Key_Escape}),
       7},
      {"Escape without Cancel, No, Abort or OK",
       MessageKind::Error,
       {Retry, Ignore},
       [](TMessageForm& dialog) {
         // Neither button answers Escape, so the dialog must survive it. Tab then moves from Retry
         // to Ignore and Enter presses that, which also ends the dialog without waiting for the
         // time limit.
         Press(Qt::Key_Escape);
         EXPECT_TRUE(dialog.isVisible());
         Press(Qt::Key_Tab);
         Press(Qt::Key_Return);
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Show(c.kind, c.buttons, c.act), c.expected);
  }
}

TEST(MessageDialogKeysTest, FocusStartsOnFirstButtonOfTheRow) {
  struct Case {
    DialogButtons buttons;
    const char* first;
  };
  // The last two rows ask for their buttons in reverse, so the focus must follow the order of the
  // row and not the order of the request.
  const Case cases[] = {{{DialogButton::OK, DialogButton::Abort}, "OK"},
                        {{DialogButton::No, DialogButton::Yes}, "Yes"},
                        {{DialogButton::Help, DialogButton::Retry}, "Retry"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    QString focused;
    Show(MessageKind::Confirmation, c.buttons, [&](TMessageForm& dialog) {
      // Copied while the dialog is open, since its widgets are gone once Show returns. The null
      // check turns missing focus into a failed comparison instead of a crash.
      focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
      CloseFrame(dialog);
    });
    EXPECT_EQ(focused, c.first);
  }
}

TEST(MessageDialogKeysTest, WithoutButtonsOnlyTheFrameClosesTheDialog) {
  const int result = Show(MessageKind::Warning, {}, [](TMessageForm& dialog) {
    EXPECT_TRUE(ButtonNames(dialog).isEmpty());
    EXPECT_NE(dialog.findChild<QLabel*>("Image"), nullptr);
    // Checked after each key, so a failure names the key that closed the dialog.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
      Press(key);
      EXPECT_TRUE(dialog.isVisible()) << key;
    }
    CloseFrame(dialog);
  });
  EXPECT_EQ(result, 2);
}

TEST(MessageDialogTest, PlacedWhereAskedOrCentred) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  struct Case {
    int left, top;
    bool centredX, centredY;
  };
  // A coordinate of -1 asks for centring on that axis alone, as the mixed last row shows.
  const Case cases[] = {{-1, -1, true, true}, {10, 20, false, false}, {10, -1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
    QPoint position;
    QSize size;
    RunDialog(
        [&] {
          return ui::ShowMessageDialogAt("Text", MessageKind::Information, {DialogButton::OK}, 0,
                                         "deutsch", c.left, c.top, QString());
        },
        [&](TMessageForm& dialog) {
          // pos() and frameSize() both include the window frame, so they belong together in the
          // centring sum. Using size() here would be off by the frame.
          position = dialog.pos();
          size = dialog.frameSize();
          CloseFrame(dialog);
        });
    // The halves are rounded separately. For a screen 800 wide and a frame of 101 this gives 400 -
    // 50 = 350, while (800 - 101) / 2 would give 349.
    EXPECT_EQ(position.x(), c.centredX ? screen.width() / 2 - size.width() / 2 : c.left);
    EXPECT_EQ(position.y(), c.centredY ? screen.height() / 2 - size.height() / 2 : c.top);
  }
}

class HelpTest : public testing::Test {
 protected:
  void SetUp() override {
    // The handler captures the fixture but is registered for the whole application. TearDown has
    // to remove it, or a later help request would write into a destroyed object.
    ui::SetHelpHandler([this](const QString& file, std::int32_t context) {
      requests.append(QString("%1#%2").arg(file).arg(context));
    });
  }
  void TearDown() override {
    ui::SetHelpHandler(nullptr);
    ui::SetApplicationHelpFile(QString());
  }
  int ShowWithHelp(const QString& helpFile, const DialogAction& act) {
    return RunDialog(
        [&] {
          return ui::ShowMessageDialogAt("Text", MessageKind::Information,
                                         {DialogButton::OK, DialogButton::Help}, 42, "english", -1,
                                         -1, helpFile);
        },
        act);
  }
  static void ClickHelpThenOk(TMessageForm& dialog) {
    auto* help = dialog.findChild<QPushButton*>("Help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "&Help");
    // click() runs the handler before it returns, so the next line already tests the state after
    // the help request. Only the OK click ends the dialog, which is why callers expect 1.
    help->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QPushButton*>("OK")->click();
  }

  QStringList requests;
};

TEST_F(HelpTest, HelpButtonAsksForTheTopicAndKeepsTheDialogOpen) {
  EXPECT_EQ(ShowWithHelp("/opt/m/Eigene.hlp", ClickHelpThenOk), 1);
  EXPECT_EQ(requests, QStringList{"/opt/m/Eigene.hlp#42"});

  requests.clear();
  ui::SetApplicationHelpFile("/opt/m/Morvalen.hlp");
  // A help file given with the call wins over the application-wide one, which is used only when
  // the call passes an empty name.
  EXPECT_EQ(ShowWithHelp("/opt/m/Eigene.hlp", ClickHelpThenOk), 1);
  EXPECT_EQ(ShowWithHelp(QString(), ClickHelpThenOk), 1);
  EXPECT_EQ(requests, (QStringList{"/opt/m/Eigene.hlp#42", "/opt/m/Morvalen.hlp#42"}));
}

TEST_F(HelpTest, WithoutAnyHelpFileNothingIsAsked) {
  EXPECT_EQ(ShowWithHelp(QString(), ClickHelpThenOk), 1);
  EXPECT_TRUE(requests.isEmpty());
}

TEST_F(HelpTest, HelpErrorLeavesTheCallOnceTheDialogIsGone) {
  // Replaces the recording handler from SetUp for this test. TearDown clears whichever handler is
  // set.
  ui::SetHelpHandler(
      [](const QString&, std::int32_t) { throw std::runtime_error("Hilfedatei fehlt"); });
  QPointer<TMessageForm> shown;
  const auto clickHelp = [&](TMessageForm& dialog) {
    shown = &dialog;
    // Presses nothing after Help, so the error itself has to end the dialog.
    dialog.findChild<QPushButton*>("Help")->click();
  };
  EXPECT_THROW(ShowWithHelp("/opt/m/Eigene.hlp", clickHelp), std::runtime_error);
  // RunDialog's own check for a surviving dialog is skipped when the exception passes through it,
  // so the test repeats it here and then searches the top-level windows for other leftover forms.
  EXPECT_TRUE(shown.isNull());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<TMessageForm*>(window), nullptr);
  }
}

TEST(ShowErrorBoxTest, ShowsTheErrorTextWithAnOkButton) {
  // Set up before the call below, because ShowErrorBox leaves no chance to act on the dialog
  // afterwards. For the same reason the icon is looked up in the callback and only the answer is
  // kept.
  testsupport::DialogAnswerer answerer({"OK"});
  bool hasIcon = false;
  answerer.onDialog = [&](QWidget* dialog) {
    hasIcon = dialog->findChild<QLabel*>("Image") != nullptr;
  };
  ui::ShowErrorBox("Datei /x/a.jpg kann nicht geöffnet werden", "deutsch");
  EXPECT_EQ(answerer.Titles(), QStringList{"Fehler"});
  EXPECT_EQ(answerer.Texts(), QStringList{"Datei /x/a.jpg kann nicht geöffnet werden"});
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(answerer.Unexpected(), 0);
}

}  // namespace
