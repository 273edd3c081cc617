/*
 * Tests what the main window has right after construction, what it gains once shown, and where its
 * pictures come from. ConstructWindow makes an unshown window from a temporary program folder, and
 * ShowAndComplete shows it and runs events until HasLaterParts finds the controls that stand for
 * the parts built late. Between those two steps the tests change the language, open a dialog or
 * send input, then check that the finished window reflects it. The picture tests watch a probe
 * icon theme for opened files and compare icons pixel by pixel with the compiled-in set. The icon
 * theme's name and search path are process-wide, so they stay set for tests that run later in the
 * same process.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/Haupt.h"
#include "support/DialogAnswerer.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/TrashHome.h"
#include "ui/Dialogs.h"
#include "ui/Pictures.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Initialised with the namespace's statics, so Get() is called before a test body constructs a
// window, not from within one.
const testsupport::TrashHome& kTrash = testsupport::TrashHome::Get();

// A control of each part that the window builds after its first frame.
constexpr const char* kLaterParts[] = {"SpeedButton_Def4", "BitBtn_Dup01", "VAuswahlF", "OptionenF",
                                       "SpracheF"};

// The window as main() makes it: not shown, nothing done after its construction.
std::unique_ptr<app::TFormHaupt> ConstructWindow(const TempDir& program) {
  // Path() ends with a slash, as the file names appended to it show, but the window is given its
  // folder without one: "/tmp/x/" becomes "/tmp/x".
  std::string folder = program.Path();
  folder.pop_back();
  return std::make_unique<app::TFormHaupt>(folder);
}

// The search goes through all descendants, so controls inside pages and dialogs are found too. One
// control stands for its whole part: a part added to the late building needs an entry in
// kLaterParts, or ShowAndComplete can return before that part exists.
bool HasLaterParts(const app::TFormHaupt& form) {
  for (const char* name : kLaterParts)
    if (form.findChild<QObject*>(name) == nullptr) return false;
  return true;
}

// Shows the window and lets it handle its events until it has built the rest.
void ShowAndComplete(app::TFormHaupt& form) {
  form.show();
  // The wait ends as soon as the last part appears; running into the time limit is recorded as a
  // failure but does not end the calling test.
  EXPECT_TRUE(QTest::qWaitFor([&form] { return HasLaterParts(form); }));
}

TEST(LaterParts, ComeAfterTheFirstFrameInTheLanguageChosenBefore) {
  TempDir program;
  WriteBytes(program.Path() + "Morvalen.ini", "[Optionen]\nSprachwahl=0\n");
  auto form = ConstructWindow(program);
  // Without this check the test would also pass if the constructor built everything at once.
  for (const char* name : kLaterParts) EXPECT_EQ(form->findChild<QObject*>(name), nullptr) << name;

  // The language changes while the later parts do not exist, so ApplyLanguage cannot reach them.
  // The Dutch texts expected below show that parts built afterwards take the language from the
  // state.
  form->State().LanguageOffset = 20000;
  form->State().LanguageIndex = 2;
  form->ApplyLanguage();
  ShowAndComplete(*form);

  EXPECT_EQ(form->findChild<QLabel*>("Panel_Def1")->text(), "Te verwijderen bestanden");
  EXPECT_EQ(form->findChild<QToolButton*>("SpeedButton_Def3")->toolTip(),
            "Gemarkeerde bestanden aan de lijst toevoegen.");
  EXPECT_EQ(form->findChild<QAbstractButton*>("BitBtn_Dup01")->text(),
            "Dubbele bestanden markeren");
  auto* grid = form->findChild<QTableWidget*>("StringGrid_Def1");
  EXPECT_EQ(grid->columnWidth(0), 0);
  EXPECT_EQ(grid->columnWidth(1), 324);
  QStringList dialogs;
  // Direct children only, and children are listed in the order they were added, so the comparison
  // below also fixes the order in which the dialogs are made.
  for (QDialog* dialog : form->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    dialogs << dialog->objectName();
  EXPECT_EQ(dialogs, QStringList({"VAuswahlF", "OptionenF", "SpracheF"}));

  // Completing a window that is already complete must not build a second set: the count stays at
  // three.
  form->CompleteWindow();
  EXPECT_EQ(form->findChildren<QDialog*>(Qt::FindDirectChildrenOnly).size(), 3);
}

TEST(LaterParts, TheLanguageDialogAtStartBringsTheDialogsBeforeTheWindowShows) {
  TempDir program;
  auto form = ConstructWindow(program);
  // Has to exist before the call that opens the dialog, for the call returns only after the dialog
  // has been answered.
  DialogAnswerer answerer({"BitBtn2"});
  ui::OfferLanguageAtStart(*form);
  EXPECT_EQ(answerer.Titles(), QStringList{"Sprache auswählen"});
  EXPECT_FALSE(form->isVisible());
  QStringList dialogs;
  for (QDialog* dialog : form->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    dialogs << dialog->objectName();
  EXPECT_EQ(dialogs, QStringList({"VAuswahlF", "OptionenF", "SpracheF"}));
  // Only the dialogs were brought forward; the result page's buttons still wait for the window to
  // be shown.
  EXPECT_EQ(form->findChild<QObject*>("SpeedButton_Def4"), nullptr);
}

// A control of each tab the first screen hides, and its text once the window is Dutch.
struct LaterTabControl {
  const char* name;
  const char* dutch;
};
constexpr LaterTabControl kLaterTabControls[] = {{"BitBtn_DV01", "Bestanden verkleinen"},
                                                 {"BitBtn_Dup03", "Dubbele bestanden zoeken"},
                                                 {"BitBtn_Sonst01", "&Lege mappen verwijderen"},
                                                 {"BitBtn_Sim01", "Vergelijkbare foto's zoeken"},
                                                 {"Label_Info05", "V1.22"}};

TEST(LaterParts, TheHiddenTabsComeAfterTheFirstFrameWhileTheFirstTabAndEveryCaptionAreThere) {
  TempDir program;
  WriteBytes(program.Path() + "Morvalen.ini", "[Optionen]\nSprachwahl=0\n");
  auto form = ConstructWindow(program);
  for (const auto& control : kLaterTabControls)
    EXPECT_EQ(form->findChild<QObject*>(control.name), nullptr) << control.name;
  EXPECT_EQ(form->findChild<QAbstractButton*>("BitBtn_DDS01")->text(), "Defekte Dateien suchen");
  // The slash removed for the constructor is back in the field: a window given "/tmp/x" shows
  // "/tmp/x/Defekt/".
  EXPECT_EQ(form->findChild<QLineEdit*>("Edit_DDS01")->text().toStdString(),
            program.Path() + "Defekt/");
  auto* tabs = form->findChild<QTabWidget*>("PageControl_Haupt1");
  EXPECT_EQ(tabs->tabText(5), "Ähnliche Bilder");

  form->State().LanguageOffset = 20000;
  form->State().LanguageIndex = 2;
  form->ApplyLanguage();
  // The caption of a tab changes at once, although the controls on its page are still to come.
  EXPECT_EQ(tabs->tabText(1), "Bestanden verkleinen");
  ShowAndComplete(*form);

  for (const auto& control : kLaterTabControls) {
    auto* shown = form->findChild<QWidget*>(control.name);
    ASSERT_NE(shown, nullptr) << control.name;
    // The last row is a label, not a button; the cast then gives null and the text is read from
    // the label.
    const auto* button = qobject_cast<QAbstractButton*>(shown);
    EXPECT_EQ(button ? button->text() : qobject_cast<QLabel*>(shown)->text(), control.dutch)
        << control.name;
  }
}

// Delivers a click on the control the way the window system does, without letting the window
// handle what it has pending first.
void ClickAtOnce(QWidget* control) {
  const QPointF centre = QRectF(control->rect()).center();
  // sendEvent calls the handler directly and skips the event queue. The buttons argument is the
  // state after the event, so the release carries none.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, centre, control->mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(control, &click);
  }
}

TEST(LaterParts, InputBeforeTheFirstFrameFindsTheWholeWindow) {
  TempDir program;
  WriteBytes(program.Path() + "Morvalen.ini", "[Optionen]\nSprachwahl=0\n");
  auto form = ConstructWindow(program);
  // No events are processed between showing and clicking, so the click itself must cause the rest
  // to be built.
  form->show();
  {
    DialogAnswerer answerer({"BitBtn2"});
    ClickAtOnce(form->findChild<QToolButton*>("Image_DDS01"));
    EXPECT_EQ(answerer.Unanswered(), 0);
  }
  EXPECT_TRUE(HasLaterParts(*form));

  // The first window is complete by now, so the key press needs a fresh one. Ctrl+Tab moves the
  // tab widget from page 0 to page 1, whose controls must be there at once.
  auto form2 = ConstructWindow(program);
  form2->show();
  auto* tabs = form2->findChild<QTabWidget*>("PageControl_Haupt1");
  QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  QApplication::sendEvent(tabs, &next);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_NE(tabs->currentWidget()->findChild<QObject*>("BitBtn_DV01"), nullptr);
}

// The names of the files opened in the watched folders since the last call.
class OpenedFiles {
 public:
  explicit OpenedFiles(const std::vector<std::string>& folders)
      : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // A watch covers one folder and not its subfolders, so each level has to be listed.
    for (const std::string& folder : folders)
      EXPECT_GE(inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN), 0) << folder;
  }
  ~OpenedFiles() { close(descriptor_); }
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  QStringList Take() {
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    // The descriptor does not block: once the queue is empty, read returns -1 and the loop ends.
    // Reading also removes the events, so the next call reports only newer ones.
    while ((length = read(descriptor_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        names << (event->len ? QString(event->name) : QString("."));
        // Records vary in length, and len counts the padded name. With a 16-byte header and
        // "index.theme" padded to 16 bytes, the next record starts 32 bytes on. An event for the
        // watched folder itself has len 0 and is listed as ".".
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int descriptor_;
};

TEST(Pictures, AStartWithEveryPageDialogAndMessageOpensNoFileOfTheIconTheme) {
  TempDir themes;
  const std::string theme = themes.Path() + "probe/";
  QDir().mkpath(QString::fromStdString(theme + "16x16"));
  WriteBytes(theme + "index.theme",
             "[Icon Theme]\nName=Probe\nDirectories=16x16\n\n[16x16]\nSize=16\n");
  QIcon::setThemeSearchPaths({QString::fromStdString(themes.Path())});
  QIcon::setThemeName("probe");
  // Created after the theme's files are written, or writing them would count as opening them.
  OpenedFiles opened({themes.Path(), theme, theme + "16x16"});

  ui::UseOwnPictures();
  TempDir program;
  WriteBytes(program.Path() + "Morvalen.ini", "[Optionen]\nSprachwahl=0\n");
  auto form = ConstructWindow(program);
  ShowAndComplete(*form);
  {
    // The answers follow the order of the calls below: three dialogs, three messages with OK, then
    // the confirmation with Yes.
    DialogAnswerer answerer({"BitBtn2", "OptBitBtn2", "BitBtn2", "OK", "OK", "OK", "Yes"});
    form->findChild<QToolButton*>("Image_DDS01")->click();
    form->MenuEntry("HMenu_OPT")->trigger();
    form->MenuEntry("HMenu_Sprache")->trigger();
    for (ui::MessageKind kind :
         {ui::MessageKind::Warning, ui::MessageKind::Error, ui::MessageKind::Information})
      form->ShowMessage("Text", kind, {ui::DialogButton::OK});
    form->ShowMessage("Text", ui::MessageKind::Confirmation,
                      {ui::DialogButton::Yes, ui::DialogButton::No});
    EXPECT_EQ(answerer.Unanswered(), 0);
    EXPECT_EQ(answerer.Unexpected(), 0);
  }
  EXPECT_EQ(opened.Take(), QStringList());

  // The watch sees a theme that is read.
  QIcon::fromTheme("user-trash").pixmap(16, 16);
  EXPECT_TRUE(opened.Take().contains("index.theme"));
}

QImage Picture16(const QIcon& icon) {
  // Images of different formats compare as unequal, so both sides of a comparison are brought to
  // this one.
  return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(Pictures, TheCompiledInPixelsAreThoseOfThePictureFilesAtBothSizes) {
  const QDir folder(MORVALEN_PICTURE_FOLDER);
  for (int size : {16, 32}) {
    const std::vector<QImage> own = ui::OwnPictures(size);
    const QStringList files = folder.entryList({QString("*-%1.png").arg(size)}, QDir::Files);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(files.isEmpty());
    // The count catches a compiled-in picture without a file; the search below catches a file
    // without its picture.
    EXPECT_EQ(own.size(), static_cast<std::size_t>(files.size())) << size;
    for (const QString& file : files) {
      const QImage drawn =
          QImage(folder.filePath(file)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      EXPECT_NE(std::find(own.begin(), own.end(), drawn), own.end()) << file.toStdString();
    }
  }
}

TEST(Pictures, EveryButtonAndMenuEntryWithAPictureShowsOneOfTheProgramsOwn) {
  ui::UseOwnPictures();
  const std::vector<QImage> own = ui::OwnPictures(16);
  ASSERT_FALSE(own.empty());
  const auto isOwn = [&own](const QIcon& icon) {
    return std::find(own.begin(), own.end(), Picture16(icon)) != own.end();
  };

  TempDir program;
  auto form = ConstructWindow(program);
  // Builds the later parts without showing the window, so the buttons named below can be found.
  form->CompleteWindow();
  for (const char* name :
       {"BitBtn_DDS01",     "BitBtn_DDS03",     "Image_DDS01",      "BitBtn_DDS02",
        "BitBtn_DV01",      "Image_DV01",       "BitBtn_Dup04",     "BitBtn_Dup01",
        "BitBtn_Dup02",     "BitBtn_Dup06",     "BitBtn_Sonst01",   "SpeedButton_Def1",
        "SpeedButton_Def2", "SpeedButton_Def3", "SpeedButton_Def4", "SpeedButton_Def5",
        "BitBtn1",          "BitBtn2",          "OptBitBtn1",       "OptBitBtn2"}) {
    auto* button = form->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(isOwn(button->icon())) << name;
  }
  for (const char* name :
       {"HMenu_RV", "HMenu_OPT", "HMenu_Sprache", "HMenu_ProgEnde", "HMenu_Hilfe"})
    EXPECT_TRUE(isOwn(form->MenuEntry(name)->icon())) << name;
  // Also those Qt adds, such as the menu bar's button for the menus that do not fit.
  for (const auto* button : form->findChildren<QAbstractButton*>()) {
    // Buttons with text alone are passed over here. A button that lost its picture would slip
    // through too, which is why the loop over names above demands one.
    if (button->icon().isNull()) continue;
    EXPECT_TRUE(isOwn(button->icon())) << button->objectName().toStdString();
  }
}

}  // namespace
