/*
 * Builds the folder chooser, the options dialog and the language dialog, and carries what the user
 * confirms into the program state and the settings file. Each showEvent runs FormShow first, which
 * fetches the texts and, in the options and language dialogs, reloads the controls from State(),
 * so input that was cancelled is gone at the next showing. OK handlers in those two update State()
 * and then write the settings through WriteSettings. The chooser instead puts its folder into a
 * line edit found by object name; for the options dialog that folder reaches State() only when its
 * own OK is pressed. CreateDialogs must build the chooser before the options dialog, which keeps a
 * reference to it.
 */
#include "ui/Dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/IniFile.h"
#include "app/ProgramState.h"
#include "platform/FileSystem.h"
#include "ui/Catalogue.h"
#include "ui/Flags.h"
#include "ui/FolderView.h"
#include "ui/GradientFill.h"
#include "ui/MessageIds.h"

namespace ui {
namespace {

// Results passed to done(). The first equals QDialog::Accepted; the second is neither Accepted nor
// Rejected (0), so done() emits finished() for it without accepted() or rejected().
constexpr int kModalOk = 1;
constexpr int kModalAbort = 3;

// The dialogs take the main window's font, as its child controls do.
void PrepareDialog(QDialog& dialog, const char* name) {
  // The object name is also a lookup key: CreateDialogs and OfferLanguageAtStart find dialogs by
  // it.
  dialog.setObjectName(name);
  // Without this attribute a window does not inherit font changes from its parent. The parent is
  // dereferenced on the next line, so the dialog must have one.
  dialog.setAttribute(Qt::WA_WindowPropagation);
  dialog.setFont(dialog.parentWidget()->font());
  // Light, so that the dialogs' black captions stay readable on it.
  new TGradientFill(&dialog, QColor(255, 255, 255), QColor(150, 180, 230));
}

void CentreOnScreen(QWidget& dialog) {
  // Shifts the dialog by the distance between the two centres. With the screen's centre at (960,
  // 540), the frame's at (200, 150) and the position (100, 100), it moves to (860, 490). Without a
  // screen it stays put.
  if (const QScreen* screen = dialog.screen())
    dialog.move(screen->geometry().center() - dialog.frameGeometry().center() + dialog.pos());
}

// Makes a button without a caption; FormShow supplies that in the current language. `ok` selects
// both the icon and the reaction to Enter.
QPushButton* MakeDialogButton(QWidget* parent, const char* name, const QRect& box, bool ok) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setGeometry(box);
  button->setIcon(parent->style()->standardIcon(ok ? QStyle::SP_DialogOkButton
                                                   : QStyle::SP_DialogCancelButton));
  button->setDefault(ok);
  // Push buttons in a dialog are auto-default unless told otherwise, so a focused cancel button
  // would take Enter from the OK button.
  button->setAutoDefault(ok);
  return button;
}

QLabel* MakeDialogLabel(QWidget* parent, const char* name, QPoint at) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->move(at);
  return label;
}

void SetLabelText(QLabel* label, const QString& text) {
  label->setText(text);
  // The labels lie in no layout, so they keep their old size and cut off a longer text unless
  // resized here.
  label->adjustSize();
}

QLineEdit* MakeField(QWidget* parent, const char* name, const QRect& box) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setGeometry(box);
  return field;
}

}  // namespace

// A FileError ends the callback at the failing write and goes no further than the error box, so
// the calling OK handler carries on and closes its dialog. Other exceptions pass through. Callers
// change State() before or apart from this call, and nothing here undoes that.
void WriteSettings(DialogOwner& owner, const std::function<void(app::IniFile&)>& writes) {
  app::IniFile settings(owner.State().SettingsFilePath());
  try {
    writes(settings);
  } catch (const platform::FileError& error) {
    owner.ShowError(QString::fromStdString(error.what()));
  }
}

TVAuswahlF::TVAuswahlF(DialogOwner& owner)
    : QDialog(owner.Window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      owner_(owner) {
  PrepareDialog(*this, "VAuswahlF");
  setFixedSize(266, 265);
  // Its title stays the German one until a purpose of its own names another.
  setWindowTitle(QString::fromStdString(ui::LoadText(1502, app::kGermanOffset)));
  directoryListBox1_ = new ui::TDirectoryListBox(this);
  directoryListBox1_->setObjectName("DirectoryListBox1");
  directoryListBox1_->setGeometry(8, 8, 250, 170);
  driveComboBox1_ = new ui::TDriveComboBox(this);
  driveComboBox1_->setObjectName("DriveComboBox1");
  driveComboBox1_->setGeometry(8, 184, 250, 19);
  // The drive box is given the folder tree here, so the tree has to be created first.
  driveComboBox1_->Link(directoryListBox1_);
  bitBtn1_ = MakeDialogButton(this, "BitBtn1", QRect(8, 216, 120, 35), true);
  bitBtn2_ = MakeDialogButton(this, "BitBtn2", QRect(138, 216, 120, 35), false);
  connect(bitBtn1_, &QPushButton::clicked, this, &TVAuswahlF::BitBtn1Click);
  connect(bitBtn2_, &QPushButton::clicked, this, &TVAuswahlF::BitBtn2Click);
}

bool TVAuswahlF::SetFolder(const std::string& folder) {
  return directoryListBox1_->SetDirectory(folder);
}

void TVAuswahlF::ShowModal() {
  // Still open beside the options dialog: it comes back as the main window's modal chooser,
  // with the title of its new purpose.
  if (isVisible()) hide();
  // ShowBeside may have left the options dialog as parent. The flags are passed along because
  // setParent() without them would turn the window into an embedded child widget. The hide() comes
  // before exec() because a change of modality has no effect on a visible window.
  if (parentWidget() != owner_.Window()) setParent(owner_.Window(), windowFlags());
  exec();
}

void TVAuswahlF::ShowBeside(QWidget* dialog) {
  // A window above a modal dialog takes input only while it belongs to that dialog.
  if (parentWidget() != dialog) {
    hide();
    setParent(dialog, windowFlags());
  }
  // setParent() leaves the window hidden, so it has to be shown again. If it was already open
  // beside this dialog, show() changes nothing and the two calls below bring it to the front.
  show();
  raise();
  activateWindow();
}

// Reached from both exec() and show(), so Purpose must be set before either for the title to
// match.
void TVAuswahlF::showEvent(QShowEvent* event) {
  FormShow();
  CentreOnScreen(*this);
  QDialog::showEvent(event);
}

void TVAuswahlF::FormShow() {
  bitBtn1_->setText(owner_.LoadText(1500));
  bitBtn2_->setText(owner_.LoadText(1501));
  // Purposes 1 and 2 share a title. With any value other than 1, 2 or 3 the previous title stays.
  if (Purpose == 1 || Purpose == 2) setWindowTitle(owner_.LoadText(1502));
  if (Purpose == 3) setWindowTitle(owner_.LoadText(1503));
}

void TVAuswahlF::BitBtn1Click() {
  const char* fieldName = nullptr;
  if (Purpose == 1) fieldName = "Edit_DDS01";
  if (Purpose == 2) fieldName = "Edit_DV01";
  if (Purpose == 3) fieldName = "OptEdit1";
  const std::string& folder = directoryListBox1_->Directory();
  // The search covers all descendants of the main window, which is how OptEdit1 is found inside
  // the options dialog. An unknown purpose, a missing field or an empty folder writes nothing, yet
  // the chooser still closes with OK.
  auto* field = fieldName ? owner_.Window()->findChild<QLineEdit*>(fieldName) : nullptr;
  if (field != nullptr && !folder.empty())
    field->setText(ui::DisplayText(platform::WithSeparator(folder)));
  done(kModalOk);
}

void TVAuswahlF::BitBtn2Click() { done(kModalAbort); }

TOptionenF::TOptionenF(DialogOwner& owner, TVAuswahlF& chooser)
    : QDialog(owner.Window()), owner_(owner), chooser_(chooser) {
  PrepareDialog(*this, "OptionenF");
  resize(275, 221);
  auto* panel = new QFrame(this);
  panel->setObjectName("OptPanel1");
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  panel->setGeometry(20, 20, 225, 116);
  optLabel1_ = MakeDialogLabel(panel, "OptLabel1", QPoint(20, 15));
  optEdit1_ = MakeField(panel, "OptEdit1", QRect(20, 30, 150, 21));
  // The start folder can be changed only through the chooser, not by typing.
  optEdit1_->setReadOnly(true);
  optSpeedButton1_ = new QToolButton(panel);
  optSpeedButton1_->setObjectName("OptSpeedButton1");
  optSpeedButton1_->setGeometry(180, 30, 23, 21);
  optSpeedButton1_->setText("...");
  optLabel3_ = MakeDialogLabel(panel, "OptLabel3", QPoint(20, 60));
  optEdit3_ = MakeField(panel, "OptEdit3", QRect(20, 75, 150, 21));
  optCheckBox1_ = new QCheckBox(panel);
  optCheckBox1_->setObjectName("OptCheckBox1");
  optCheckBox1_->setGeometry(20, 97, 200, 17);
  optBitBtn1_ = MakeDialogButton(this, "OptBitBtn1", QRect(20, 150, 100, 30), true);
  optBitBtn2_ = MakeDialogButton(this, "OptBitBtn2", QRect(145, 150, 100, 30), false);
  connect(optSpeedButton1_, &QToolButton::clicked, this, &TOptionenF::OptSpeedButton1Click);
  connect(optBitBtn1_, &QPushButton::clicked, this, &TOptionenF::OptBitBtn1Click);
  connect(optBitBtn2_, &QPushButton::clicked, this, &TOptionenF::OptBitBtn2Click);
}

void TOptionenF::showEvent(QShowEvent* event) {
  FormShow();
  CentreOnScreen(*this);
  QDialog::showEvent(event);
}

void TOptionenF::FormShow() {
  setWindowTitle(owner_.LoadText(1350));
  SetLabelText(optLabel1_, owner_.LoadText(1351));
  SetLabelText(optLabel3_, owner_.LoadText(1352));
  optBitBtn1_->setText(owner_.LoadText(1353));
  optBitBtn2_->setText(owner_.LoadText(1354));
  optEdit1_->setText(ui::DisplayText(owner_.State().StartDir));
  optEdit3_->setText(ui::DisplayText(owner_.State().LogFileName));
  optCheckBox1_->setText(owner_.LoadText(1861));
  optCheckBox1_->setToolTip(owner_.LoadText(1862));
  optCheckBox1_->setChecked(owner_.State().OptimiseThoroughly);
}

void TOptionenF::OptSpeedButton1Click() {
  // Set before the chooser is shown, because its FormShow picks the title from it and its OK
  // handler picks the target field.
  chooser_.Purpose = 3;
  // The stored start folder, not the one picked a moment ago; a folder that is gone leaves the
  // tree where it was.
  chooser_.SetFolder(owner_.State().StartDir);
  chooser_.ShowBeside(this);
}

void TOptionenF::OptBitBtn1Click() {
  app::ProgramState& state = owner_.State();
  state.StartDir = optEdit1_->text().toStdString();
  // RenameMoveLog compares with the name still held in State() and asks State() for the old path,
  // so the assignment may happen only after it returns. The settings then receive the name it
  // settled on, which need not be the one typed.
  state.LogFileName = RenameMoveLog(app::MoveLogName(optEdit3_->text().toStdString()));
  // The level is written only when it changed, so that a settings file without it stays so.
  const bool levelChanged = state.OptimiseThoroughly != optCheckBox1_->isChecked();
  // Overwritten only after the comparison above, which needs the old value.
  state.OptimiseThoroughly = optCheckBox1_->isChecked();
  WriteSettings(owner_, [&state, levelChanged](app::IniFile& settings) {
    settings.WriteString(app::kSettingsSection, "Startverzeichnis", state.StartDir);
    settings.WriteString(app::kSettingsSection, "Protokolldatei", state.LogFileName);
    if (levelChanged)
      settings.WriteBool(app::kSettingsSection, app::kOptimiseThoroughlyKey,
                         state.OptimiseThoroughly);
  });
  done(kModalOk);
}

// With "a.log" in State() and "b.log" entered, the result is "b.log" if there is no old log or the
// move succeeds, and "a.log" after an error message if the move fails. An unchanged name returns
// at once and touches no file.
std::string TOptionenF::RenameMoveLog(const std::string& name) {
  const app::ProgramState& state = owner_.State();
  if (name == state.LogFileName) return name;
  const std::string newPath = state.ProgramDir + name;
  const std::string oldPath = state.MoveLogPath();
  // When no old log exists, the left side decides and no move is attempted: the new name simply
  // applies from now on.
  if (!platform::IsFile(oldPath) || platform::MoveFileNoReplace(oldPath, newPath)) return name;
  owner_.ShowError(owner_.LoadText(message::kMoveLogNotRenamed) + QChar(13) +
                   QString::fromStdString(platform::CreateErrorText(newPath)));
  return state.LogFileName;
}

void TOptionenF::OptBitBtn2Click() { done(kModalAbort); }

TSpracheF::TSpracheF(DialogOwner& owner)
    : QDialog(owner.Window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      owner_(owner) {
  PrepareDialog(*this, "SpracheF");
  setFixedSize(266, 243);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  panel->setGeometry(24, 8, 216, 175);
  struct Picture {
    const char* name;
    Flag flag;
    QPoint at;
  };
  // British and American flags stand side by side in one row, as both belong to the single English
  // choice: the first ends at x = 40, the second starts at 45.
  for (const Picture& picture :
       {Picture{"Image1", Flag::German, {8, 24}}, Picture{"Image2", Flag::British, {8, 60}},
        Picture{"Image3", Flag::American, {45, 60}}, Picture{"Image4", Flag::Dutch, {8, 95}}}) {
    auto* image = new QLabel(panel);
    image->setObjectName(picture.name);
    image->setGeometry(QRect(picture.at, QSize(32, 32)));
    image->setPixmap(FlagPicture(picture.flag, QSize(32, 32)));
  }
  radioGroup1_ = new QGroupBox("Sprache / Language", panel);
  radioGroup1_->setObjectName("RadioGroup1");
  radioGroup1_->setGeometry(83, 8, 120, 128);
  auto* layout = new QVBoxLayout(radioGroup1_);
  // The order has to match kOffsets in BitBtn1Click and the index from LanguageIndexOf, since only
  // the position links a button to its language.
  const char* const names[] = {"deutsch", "english", "dutch"};
  for (int i = 0; i < 3; ++i) {
    items_[i] = new QRadioButton(names[i], radioGroup1_);
    items_[i]->setObjectName(QString("RadioGroup1_Item%1").arg(i));
    layout->addWidget(items_[i]);
  }
  // Radio buttons with the same parent exclude one another, so with one checked from the start
  // there is a selection whenever OK is pressed.
  items_[0]->setChecked(true);
  checkBox1_ = new QCheckBox(panel);
  checkBox1_->setObjectName("CheckBox1");
  checkBox1_->setGeometry(8, 150, 180, 17);
  bitBtn1_ = MakeDialogButton(this, "BitBtn1", QRect(24, 200, 100, 30), true);
  bitBtn2_ = MakeDialogButton(this, "BitBtn2", QRect(141, 200, 100, 30), false);
  connect(bitBtn1_, &QPushButton::clicked, this, &TSpracheF::BitBtn1Click);
  connect(bitBtn2_, &QPushButton::clicked, this, &TSpracheF::BitBtn2Click);
}

void TSpracheF::showEvent(QShowEvent* event) {
  FormShow();
  CentreOnScreen(*this);
  QDialog::showEvent(event);
}

void TSpracheF::FormShow() {
  setWindowTitle(owner_.LoadText(1251));
  bitBtn1_->setText(owner_.LoadText(1252));
  bitBtn2_->setText(owner_.LoadText(1253));
  checkBox1_->setText(owner_.LoadText(1254));
  const std::int32_t offset = owner_.State().LanguageOffset;
  // An offset that is none of the three leaves the selection as it was, on the first showing the
  // first button.
  if (offset == app::kGermanOffset || offset == app::kEnglishOffset || offset == app::kDutchOffset)
    items_[app::LanguageIndexOf(offset)]->setChecked(true);
  checkBox1_->setChecked(owner_.State().ShowLanguageAtStart);
}

void TSpracheF::BitBtn1Click() {
  constexpr std::int32_t kOffsets[] = {app::kGermanOffset, app::kEnglishOffset, app::kDutchOffset};
  app::ProgramState& state = owner_.State();
  for (std::uint8_t i = 0; i < 3; ++i) {
    if (!items_[i]->isChecked()) continue;
    // Offset and index are set together so that they name the same language: the third button
    // gives kDutchOffset and 2.
    state.LanguageOffset = kOffsets[i];
    state.LanguageIndex = i;
  }
  // Takes no argument, so the new language must already be in State(). It is applied before the
  // settings are written, and a failed write does not take it back.
  owner_.ApplyLanguage();
  state.ShowLanguageAtStart = checkBox1_->isChecked();
  WriteSettings(owner_, [&state](app::IniFile& settings) {
    settings.WriteInteger(app::kSettingsSection, "Sprache", state.LanguageOffset);
    settings.WriteBool(app::kSettingsSection, "Sprachwahl", state.ShowLanguageAtStart);
  });
  done(kModalOk);
}

void TSpracheF::BitBtn2Click() { done(kModalAbort); }

void CreateDialogs(DialogOwner& owner) {
  // The chooser stands for all three, as they are created together. The search is recursive, so it
  // also finds the chooser while the options dialog is its parent. The main window owns the
  // dialogs through Qt's parent links, so nothing here deletes them.
  if (owner.Window()->findChild<TVAuswahlF*>("VAuswahlF")) return;
  auto* chooser = new TVAuswahlF(owner);
  new TOptionenF(owner, *chooser);
  new TSpracheF(owner);
}

void OfferLanguageAtStart(DialogOwner& owner) {
  if (!owner.State().ShowLanguageAtStart) return;
  CreateDialogs(owner);
  // CreateDialogs has just ensured that the dialog exists, so the result is used without a test.
  // exec() returns only when the dialog is closed, which holds up the caller until then.
  owner.Window()->findChild<TSpracheF*>("SpracheF")->exec();
}

}  // namespace ui
