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

#include "app/Controls.h"
#include "app/Haupt.h"
#include "app/ProgressPacer.h"
#include "defects/DefectSearch.h"
#include "platform/FileSystem.h"

namespace defects {

using app::TFormHaupt;

DefectsTab::DefectsTab(TFormHaupt& form) : form_(form) {
  BuildTab();
  BuildPanel();
  connect(bitBtnDDS01_, &QPushButton::clicked, this, &DefectsTab::BitBtn_DDS01Click);
  connect(form_.MenuEntry("HMenu_DDS"), &QAction::triggered, this, &DefectsTab::BitBtn_DDS01Click);
  connect(form_.MenuEntry("PMenu01_DDS"), &QAction::triggered, this,
          &DefectsTab::BitBtn_DDS01Click);
  connect(form_.MenuEntry("HMenu_RV"), &QAction::triggered, this, &DefectsTab::HMenu_RVClick);
  connect(bitBtnDDS02_, &QPushButton::clicked, &form_, &TFormHaupt::BitBtn_DV02Click);
}

void DefectsTab::BuildTab() {
  QWidget* tab = form_.TabBox(0);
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
  editDDS01_->installEventFilter(this);
  checkBoxDDS01_ = options.recursive;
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
  copyItem_->setChecked(true);
  TFormHaupt::SetHint(radioGroupDDS01_, form_.LoadText(29));
  labelDDS08_->setText(form_.LoadText(30));
  checkBoxDDS01_->setText(form_.LoadText(31));
  TFormHaupt::SetHint(checkBoxDDS01_, form_.LoadText(32));
  bitBtnDDS03_->setText(form_.LoadText(3));
  TFormHaupt::SetHint(bitBtnDDS03_, form_.LoadText(4));
}

void DefectsTab::ShowTargetDir() {
  editDDS01_->setText(QString::fromStdString(form_.State().DefectTargetDir));
}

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
  state.CancelRequested = false;
  app::ShowNumber(labelDDS05_, state.FileCount);
  state.DefectTargetDir = editDDS01_->text().toStdString();
  const DefectMode mode = moveItem_->isChecked() ? DefectMode::Move : DefectMode::Copy;

  app::ProgressPacer pacer;
  DefectRunHooks hooks;
  hooks.processEvents = [this] { form_.ProcessEvents(); };
  hooks.cancelRequested = [&state] { return state.CancelRequested; };
  hooks.progress = [&](int tested, int defective) {
    if (pacer.Due()) ShowProgress(tested, defective);
  };
  EndRun(RunDefectSearch(state.WorkList, state.DefectTargetDir, mode, hooks), mode);
}

void DefectsTab::EndRun(const DefectRunResult& result, DefectMode mode) {
  app::ProgramState& state = form_.State();
  ShowProgress(result.tested, result.defective);
  const bool stopped = !result.readError.empty();
  if (stopped && mode == DefectMode::Copy) {
    // It moved nothing, so the undo of an earlier move run stays as it was.
    form_.ShowError(QString::fromStdString(result.readError));
    return;
  }
  // A move run that stopped at an unreadable file still records what it moved: otherwise the
  // undo would bring back an earlier run's files and never this run's.
  const std::string logError = WriteMoveLog(result.moveList);
  state.LastAction = mode == DefectMode::Move ? 1 : 0;
  form_.MenuEntry("HMenu_RV")->setEnabled(state.LastAction != 0);
  if (stopped) form_.ShowError(QString::fromStdString(result.readError));
  if (!logError.empty()) form_.ShowError(QString::fromStdString(logError));
  if (!stopped)
    form_.ShowMessage(form_.LoadText(9012), ui::MessageKind::Information, {ui::DialogButton::OK});
}

std::string DefectsTab::WriteMoveLog(const std::vector<std::string>& moveList) {
  // An empty log name asks for no log.
  if (form_.State().LogFileName.empty()) return {};
  app::HourglassScope hourglass;
  try {
    defects::WriteMoveLog(form_.State().MoveLogPath(), moveList);
  } catch (const platform::FileError& error) {
    // Without moves nothing is lost; with them the user must know the undo is gone.
    if (!moveList.empty()) return error.what();
  }
  return {};
}

void DefectsTab::HMenu_RVClick() {
  if (!form_.State().LogFileName.empty()) {
    app::HourglassScope hourglass;
    UndoMoves(form_.State().MoveLogPath());
  }
  form_.State().LastAction = 0;
  form_.MenuEntry("HMenu_RV")->setEnabled(false);
}

void DefectsTab::Edit_DDS01MouseMove() {
  TFormHaupt::SetHint(editDDS01_,
                      editDDS01_->text().isEmpty() ? form_.LoadText(6) : editDDS01_->text());
}

bool DefectsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editDDS01_ && event->type() == QEvent::MouseMove) Edit_DDS01MouseMove();
  return QObject::eventFilter(watched, event);
}

}  // namespace defects
