/*
 * Builds the controls of the defect search's tab and progress panel, and runs the search and its
 * undo from them. A click on the search button collects the work list, passes RunDefectSearch a
 * set of hooks that keep the window alive, and ends in EndRun, which reads from the result what to
 * show and whether an undo is on offer. That offer is held in two places, LastAction in the
 * program state and the enabled menu entry HMenu_RV, and the two are changed together.
 */
#include "defects/DefectsTab.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <optional>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "app/IniFile.h"
#include "app/ProgramState.h"
#include "app/ProgressPacer.h"
#include "defects/DefectSearch.h"
#include "defects/ThoroughCheck.h"
#include "platform/FileSystem.h"
#include "ui/MessageIds.h"

namespace defects {

using app::TFormHaupt;

namespace {

// Of section "Optionen": 1 when a defect search decodes the picture data.
constexpr const char* kThoroughCheckKey = "GruendlichPruefen";

}  // namespace

DefectsTab::DefectsTab(TFormHaupt& form) : form_(form) {
  BuildTab();
  BuildPanel();
  // Both builders must have run by now: bitBtnDDS01_ is set in BuildTab and bitBtnDDS02_ in
  // BuildPanel, and a connection from a null sender fails.
  connect(bitBtnDDS01_, &QPushButton::clicked, this, &DefectsTab::BitBtn_DDS01Click);
  connect(form_.MenuEntry("HMenu_DDS"), &QAction::triggered, this, &DefectsTab::BitBtn_DDS01Click);
  connect(form_.MenuEntry("PMenu01_DDS"), &QAction::triggered, this,
          &DefectsTab::BitBtn_DDS01Click);
  connect(form_.MenuEntry("HMenu_RV"), &QAction::triggered, this, &DefectsTab::HMenu_RVClick);
  connect(bitBtnDDS02_, &QPushButton::clicked, &form_, &TFormHaupt::BitBtn_DV02Click);
}

void DefectsTab::BuildTab() {
  QWidget* tab = form_.TabBox(0);
  // Gets no connection here, because the result page takes this button over; the tab must
  // therefore be built before that page.
  bitBtnDDS03_ = app::MakeButton(tab, "BitBtn_DDS03", QRect(10, 10, 270, 30));
  bitBtnDDS03_->setIcon(tab->style()->standardIcon(QStyle::SP_FileDialogContentsView));
  bitBtnDDS01_ = app::MakeButton(tab, "BitBtn_DDS01", QRect(10, 120, 270, 30));
  bitBtnDDS01_->setIcon(tab->style()->standardIcon(QStyle::SP_MediaPlay));
  const app::JobOptions options = app::MakeJobOptions(
      tab, {"RadioGroup_DDS01", "Label_DDS08", "Image_DDS01", "Edit_DDS01", "CheckBox_DDS01"});
  radioGroupDDS01_ = options.choice.group;
  copyItem_ = options.choice.item0;
  moveItem_ = options.choice.item1;
  labelDDS08_ = options.targetLabel;
  editDDS01_ = options.targetField;
  // The field's hint depends on its current text, so eventFilter watches the mouse moves over it
  // and renews the hint.
  editDDS01_->installEventFilter(this);
  checkBoxDDS01_ = options.recursive;
  BuildThoroughCheck(tab);
}

void DefectsTab::BuildThoroughCheck(QWidget* tab) {
  // In the free space above the search button, which it changes.
  checkBoxDDS02_ = app::MakeCheckBox(tab, "CheckBox_DDS02", QRect(10, 96, 270, 17));
  const app::IniFile settings(form_.State().SettingsFilePath());
  checkBoxDDS02_->setChecked(settings.ReadBool(app::kSettingsSection, kThoroughCheckKey, false));
  // Connected only after the box has its stored state, since setChecked emits toggled on a change
  // and would write the value just read back to the file.
  connect(checkBoxDDS02_, &QCheckBox::toggled, this, &DefectsTab::SaveThoroughCheck);
}

// A failed write is shown but the box keeps its new state, and a search goes by the box, not by
// the settings file.
void DefectsTab::SaveThoroughCheck(bool thorough) {
  try {
    app::IniFile(form_.State().SettingsFilePath())
        .WriteBool(app::kSettingsSection, kThoroughCheckKey, thorough);
  } catch (const platform::FileError& error) {
    form_.ShowError(QString::fromStdString(error.what()));
  }
}

void DefectsTab::BuildPanel() {
  QFrame* panel = app::MakeProgressPanel(form_.ColumnPage(0), "Panel_DDS01");
  labelDDS03_ = app::MakeTitleLabel(panel, "Label_DDS03");
  labelDDS04_ = app::MakeLabel(panel, "Label_DDS04", QRect(10, 32, 120, 16));
  labelDDS05_ = app::MakeLabel(panel, "Label_DDS05", QRect(130, 32, 60, 16));
  labelDDS06_ = app::MakeLabel(panel, "Label_DDS06", QRect(10, 52, 120, 16));
  labelDDS07_ = app::MakeLabel(panel, "Label_DDS07", QRect(130, 52, 60, 16));
  labelDDS01_ = app::MakeLabel(panel, "Label_DDS01", QRect(10, 76, 180, 16));
  labelDDS02_ = app::MakeLabel(panel, "Label_DDS02", QRect(10, 94, 180, 16));
  for (QLabel* value : {labelDDS05_, labelDDS07_})
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // labelDDS05_ takes the number of files, labelDDS07_ those tested and labelDDS02_ the defective
  // ones.
  for (QLabel* value : {labelDDS05_, labelDDS07_, labelDDS02_}) app::ShowNumber(value, 0);
  progressBarDDS01_ = app::MakeProgressBar(panel, "ProgressBar_DDS01", QRect(10, 118, 180, 16));
  bitBtnDDS02_ = app::MakeAbortButton(panel, "BitBtn_DDS02");
}

void DefectsTab::ApplyLanguage() {
  labelDDS01_->setText(form_.LoadText(9));
  labelDDS03_->setText(form_.LoadText(10));
  labelDDS04_->setText(form_.LoadText(11));
  labelDDS06_->setText(form_.LoadText(12));
  bitBtnDDS02_->setText(form_.LoadText(13));
  TFormHaupt::SetHint(bitBtnDDS02_, form_.LoadText(23));
  bitBtnDDS01_->setText(form_.LoadText(24));
  TFormHaupt::SetHint(bitBtnDDS01_, form_.LoadText(25));
  radioGroupDDS01_->setTitle(form_.LoadText(26));
  copyItem_->setText(form_.LoadText(27));
  moveItem_->setText(form_.LoadText(28));
  // Every call selects copying again, so a choice of moving does not survive it.
  copyItem_->setChecked(true);
  TFormHaupt::SetHint(radioGroupDDS01_, form_.LoadText(29));
  labelDDS08_->setText(form_.LoadText(30));
  checkBoxDDS01_->setText(form_.LoadText(31));
  TFormHaupt::SetHint(checkBoxDDS01_, form_.LoadText(32));
  checkBoxDDS02_->setText(form_.LoadText(1770));
  TFormHaupt::SetHint(checkBoxDDS02_, form_.LoadText(1771));
  bitBtnDDS03_->setText(form_.LoadText(3));
  TFormHaupt::SetHint(bitBtnDDS03_, form_.LoadText(4));
}

// The other way round, the field's text reaches DefectTargetDir only when a search starts; a call
// before that replaces what was typed.
void DefectsTab::ShowTargetDir() {
  editDDS01_->setText(QString::fromStdString(form_.State().DefectTargetDir));
}

// Called during a run only when the pacer is due, and once more by EndRun, so that the final
// figures appear even if the last files fell between two updates.
void DefectsTab::ShowProgress(int tested, int defective) {
  progressBarDDS01_->setValue(tested);
  app::ShowNumber(labelDDS07_, tested);
  app::ShowNumber(labelDDS02_, defective);
}

void DefectsTab::BitBtn_DDS01Click() {
  app::BusyScope busy(form_);
  if (!form_.CollectWorkList(checkBoxDDS01_->isChecked())) return;
  app::ProgramState& state = form_.State();
  progressBarDDS01_->setRange(0, state.FileCount);
  // Must be reset before the run: RunDefectSearch polls the flag before it tests a file, so one
  // left set would end the run with nothing tested.
  state.CancelRequested = false;
  app::ShowNumber(labelDDS05_, state.FileCount);
  state.DefectTargetDir = editDDS01_->text().toStdString();
  const DefectMode mode = moveItem_->isChecked() ? DefectMode::Move : DefectMode::Copy;

  app::ProgressPacer pacer;
  std::string settingsError;
  DefectRunHooks hooks;
  hooks.processEvents = [this] { form_.ProcessEvents(); };
  hooks.cancelRequested = [&state] { return state.CancelRequested; };
  hooks.progress = [&](int tested, int defective) {
    if (pacer.Due()) ShowProgress(tested, defective);
  };
  // The error is only kept here and shown by EndRun, so that no message box interrupts the run
  // just before its first move.
  hooks.beforeFirstMove = [&] { settingsError = OfferUndo(); };
  // Declared outside the block below because the test hook refers to it and needs it until the run
  // returns; its destructor then joins the workers.
  std::optional<ThoroughCheck> thorough;
  if (checkBoxDDS02_->isChecked()) {
    // The check must get the same list as the run, since the hook finds a verdict by index alone.
    thorough.emplace(state.WorkList);
    hooks.testFile = thorough->AsTest([this] { form_.ProcessEvents(); });
  }
  const DefectRunResult result =
      RunDefectSearch(state.WorkList, state.DefectTargetDir, mode, state.MoveLogPath(), hooks);
  EndRun(result, mode, settingsError);
}

std::string DefectsTab::OfferUndo() {
  app::ProgramState& state = form_.State();
  state.LastAction = 1;
  form_.MenuEntry("HMenu_RV")->setEnabled(true);
  try {
    app::SaveLastAction(state);
  } catch (const platform::FileError& error) {
    // Returned, not thrown: a FileError leaving this hook would be caught in RunDefectSearch as an
    // error of the move log and would end the run before its first move.
    return error.what();
  }
  return {};
}

void DefectsTab::EndRun(const DefectRunResult& result, DefectMode mode,
                        const std::string& settingsError) {
  if (!result.started) {
    ShowLogError(ui::message::kMoveLogNotCreated, result.logError);
    return;
  }
  ShowProgress(result.tested, result.defective);
  // A log still holding an earlier run's moves keeps that run's undo.
  if (result.logReplaced) {
    // A copy run that went through its 5 files has emptied the log, so LastAction becomes 0 and
    // the undo is withdrawn. Had its third file been unreadable, the log would be untouched,
    // logReplaced false, and an earlier undo would stay on offer.
    app::ProgramState& state = form_.State();
    state.LastAction = mode == DefectMode::Move ? 1 : 0;
    form_.MenuEntry("HMenu_RV")->setEnabled(state.LastAction != 0);
  }
  if (!settingsError.empty()) form_.ShowError(QString::fromStdString(settingsError));
  if (!result.readError.empty()) form_.ShowError(QString::fromStdString(result.readError));
  if (!result.logError.empty()) ShowLogError(ui::message::kMoveLogNotWritten, result.logError);
  // A cancelled run gets this message too, as cancelling sets neither error, and so does a run
  // whose settings could not be saved.
  if (result.readError.empty() && result.logError.empty())
    form_.ShowMessage(form_.LoadText(ui::message::kDefectSearchReady), ui::MessageKind::Information,
                      {ui::DialogButton::OK});
}

void DefectsTab::ShowLogError(int textId, const std::string& error) {
  form_.ShowError(form_.LoadText(textId) + QChar(13) + QString::fromStdString(error));
}

void DefectsTab::HMenu_RVClick() {
  {
    app::HourglassScope hourglass;
    try {
      // The window tells nothing of the pairs passed over, as it never told of a failed move.
      UndoMoves(form_.State().MoveLogPath());
    } catch (const platform::FileError&) {
      // Without a readable log there is nothing to undo.
    }
  }
  // Withdrawn whatever the undo achieved. UndoMoves leaves the log as it is, so these two lines,
  // and not an emptied log, mark the undo as done.
  form_.State().LastAction = 0;
  form_.MenuEntry("HMenu_RV")->setEnabled(false);
}

// The hint carries the whole path, also where the field is too narrow to show it; an empty field
// gets a catalogue text.
void DefectsTab::Edit_DDS01MouseMove() {
  TFormHaupt::SetHint(editDDS01_,
                      editDDS01_->text().isEmpty() ? form_.LoadText(6) : editDDS01_->text());
}

bool DefectsTab::eventFilter(QObject* watched, QEvent* event) {
  // Only observed, not consumed: the base class returns false, so the field still receives the
  // event.
  if (watched == editDDS01_ && event->type() == QEvent::MouseMove) Edit_DDS01MouseMove();
  return QObject::eventFilter(watched, event);
}

}  // namespace defects
