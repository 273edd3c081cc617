/*
 * Lets the user choose what is cut from the files, whether their picture data is re-encoded and
 * whether originals or copies are written, then carries out the run. A start from the button or
 * either menu entry goes through the same checks, work list and warning before RunReduction is
 * called. That call blocks until the run ends, so the window lives on the hooks given to it, and
 * the abort reaches the run through the CancelRequested flag in the form's state. Messages
 * gathered by the hooks are shown after the run.
 */
#include "reduce/ReduceTab.h"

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
#include "app/IniFile.h"
#include "app/ProgressPacer.h"
#include "platform/FileSystem.h"
#include "reduce/ReductionRun.h"
#include "ui/Dialogs.h"
#include "ui/MessageIds.h"

namespace reduce {

using app::TFormHaupt;

namespace {

// The hint is loaded from the number after this one, 1860, so the two texts must stay next to each
// other.
inline constexpr int kOptimiseCaptionId = 1859;
inline constexpr int kNotOptimisedHeadingId = 1863;
// A run over thousands of old files may leave many: the message names the first ones.
inline constexpr int kNotOptimisedShown = 10;

}  // namespace

// The controls must be built first, since the connections below take their pointers.
ReduceTab::ReduceTab(TFormHaupt& form) : form_(form) {
  BuildTab();
  BuildPanel();
  connect(bitBtnDV01_, &QPushButton::clicked, this, &ReduceTab::BitBtn_DV01Click);
  connect(form_.MenuEntry("HMenu_DV"), &QAction::triggered, this, &ReduceTab::BitBtn_DV01Click);
  connect(form_.MenuEntry("PMenu01_DV"), &QAction::triggered, this, &ReduceTab::BitBtn_DV01Click);
  connect(bitBtnDV02_, &QPushButton::clicked, &form_, &TFormHaupt::BitBtn_DV02Click);
  // The signal is clicked, not toggled: it comes from the user's action alone, so the setChecked
  // in ApplyLanguage does not write the settings.
  connect(checkBoxDV05_, &QCheckBox::clicked, this, &ReduceTab::KeepOptimiseChoice);
}

void ReduceTab::BuildTab() {
  QWidget* tab = form_.TabBox(1);
  checkBoxDV02_ = app::MakeCheckBox(tab, "CheckBox_DV02", QRect(25, 30, 250, 17));
  checkBoxDV03_ = app::MakeCheckBox(tab, "CheckBox_DV03", QRect(25, 50, 250, 17));
  checkBoxDV04_ = app::MakeCheckBox(tab, "CheckBox_DV04", QRect(25, 70, 250, 17));
  // The free row between the cuts and the button.
  checkBoxDV05_ = app::MakeCheckBox(tab, "CheckBox_DV05", QRect(25, 90, 250, 17));
  bitBtnDV01_ = app::MakeButton(tab, "BitBtn_DV01", QRect(10, 120, 270, 30));
  bitBtnDV01_->setIcon(tab->style()->standardIcon(QStyle::SP_MediaPlay));
  const app::JobOptions options = app::MakeJobOptions(
      tab, {"RadioGroup_DV01", "Label_DV01", "Image_DV01", "Edit_DV01", "CheckBox_DV01"});
  radioGroupDV01_ = options.choice.group;
  originalsItem_ = options.choice.item0;
  copiesItem_ = options.choice.item1;
  labelDV01_ = options.targetLabel;
  editDV01_ = options.targetField;
  // Passes the field's events through eventFilter, which keeps its hint up to date.
  editDV01_->installEventFilter(this);
  checkBoxDV01_ = options.recursive;
}

void ReduceTab::BuildPanel() {
  QFrame* panel = app::MakeProgressPanel(form_.ColumnPage(1), "Panel_DV01");
  labelDV04_ = app::MakeTitleLabel(panel, "Label_DV04");
  labelDV02_ = app::MakeLabel(panel, "Label_DV02", QRect(10, 32, 180, 16));
  labelDV03_ = app::MakeLabel(panel, "Label_DV03", QRect(10, 50, 180, 16));
  labelDV05_ = app::MakeLabel(panel, "Label_DV05", QRect(10, 74, 120, 16));
  labelDV06_ = app::MakeLabel(panel, "Label_DV06", QRect(130, 74, 60, 16));
  labelDV07_ = app::MakeLabel(panel, "Label_DV07", QRect(10, 94, 120, 16));
  labelDV08_ = app::MakeLabel(panel, "Label_DV08", QRect(130, 94, 60, 16));
  for (QLabel* value : {labelDV03_, labelDV06_, labelDV08_}) {
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    app::ShowNumber(value, 0);
  }
  progressBarDV01_ = app::MakeProgressBar(panel, "ProgressBar_DV01", QRect(10, 118, 180, 16));
  bitBtnDV02_ = app::MakeAbortButton(panel, "BitBtn_DV02");
}

void ReduceTab::ApplyLanguage() {
  labelDV02_->setText(form_.LoadText(14));
  labelDV04_->setText(form_.LoadText(15));
  labelDV05_->setText(form_.LoadText(16));
  labelDV07_->setText(form_.LoadText(17));
  bitBtnDV02_->setText(form_.LoadText(18));
  TFormHaupt::SetHint(bitBtnDV02_, form_.LoadText(23));
  labelDV01_->setText(form_.LoadText(30));
  checkBoxDV01_->setText(form_.LoadText(31));
  TFormHaupt::SetHint(checkBoxDV01_, form_.LoadText(32));
  checkBoxDV02_->setText(form_.LoadText(33));
  TFormHaupt::SetHint(checkBoxDV02_, form_.LoadText(34));
  checkBoxDV03_->setText(form_.LoadText(35));
  TFormHaupt::SetHint(checkBoxDV03_, form_.LoadText(36));
  checkBoxDV04_->setText(form_.LoadText(37));
  TFormHaupt::SetHint(checkBoxDV04_, form_.LoadText(38));
  checkBoxDV05_->setText(form_.LoadText(kOptimiseCaptionId));
  TFormHaupt::SetHint(checkBoxDV05_, form_.LoadText(kOptimiseCaptionId + 1));
  // Takes the tick from the program state, which KeepOptimiseChoice updates, so applying a
  // language again does not lose it.
  checkBoxDV05_->setChecked(form_.State().OptimisePictureData);
  bitBtnDV01_->setText(form_.LoadText(39));
  TFormHaupt::SetHint(bitBtnDV01_, form_.LoadText(40));
  originalsItem_->setText(form_.LoadText(41));
  copiesItem_->setText(form_.LoadText(42));
  // Each call selects the originals again, whatever was chosen before.
  originalsItem_->setChecked(true);
  TFormHaupt::SetHint(radioGroupDV01_, form_.LoadText(43));
}

// Called at the pacer's rate during a run and once more, unconditionally, with the final figures.
void ReduceTab::ShowProgress(std::int64_t bytesSaved, int done) {
  app::ShowNumber(labelDV03_, bytesSaved);
  app::ShowNumber(labelDV08_, done);
  progressBarDV01_->setValue(done);
}

// Joins the texts of consecutive message numbers into one warning, with a carriage return before
// each but the first.
bool ReduceTab::ConfirmWarning() {
  QString warning;
  for (int id = ui::message::kReductionWarningFirst; id <= ui::message::kReductionWarningLast; ++id)
    warning += (id > ui::message::kReductionWarningFirst ? "\r" : "") + form_.LoadText(id);
  // Only OK goes on: Abort, and closing the warning through its frame, touch no file.
  return form_.ShowMessage(warning, ui::MessageKind::Warning,
                           {ui::DialogButton::OK, ui::DialogButton::Abort}) == ui::kResultOK;
}

void ReduceTab::BitBtn_DV01Click() {
  app::BusyScope busy(form_);
  app::ProgramState& state = form_.State();
  ReductionRunSettings settings;
  // The values go in by position, so the order of the boxes must match the order of the members of
  // ReductionOperations.
  settings.operations = {checkBoxDV02_->isChecked(), checkBoxDV03_->isChecked(),
                         checkBoxDV04_->isChecked()};
  const ReductionOperations& operations = settings.operations;
  // The re-encode alone is enough for a run, even with all three cuts unticked.
  if (!operations.applicationSegments && !operations.comment && !operations.trailingData &&
      !checkBoxDV05_->isChecked()) {
    form_.ShowMessage(form_.LoadText(ui::message::kNothingToRemoveChosen),
                      ui::MessageKind::Information, {ui::DialogButton::OK});
    return;
  }
  if (copiesItem_->isChecked()) {
    // An empty copyTargetDir tells the run to rewrite the originals, so asking for copies without
    // a folder must end here.
    if (editDV01_->text().isEmpty()) {
      form_.ShowMessage(form_.LoadText(ui::message::kNoTargetFolder), ui::MessageKind::Information,
                        {ui::DialogButton::OK});
      return;
    }
    settings.copyTargetDir = editDV01_->text().toStdString();
  }
  // Comes before the uses of FileCount and WorkList below, which describe the files of this run.
  if (!form_.CollectWorkList(checkBoxDV01_->isChecked())) return;
  progressBarDV01_->setRange(0, state.FileCount);
  settings.scratchFilePath = state.ScratchFilePath;
  // Setting the function is what switches the run to its re-encoding path; left empty, the files
  // are only cut. The size cap and the side-by-side encoding keep their defaults.
  if (checkBoxDV05_->isChecked()) {
    settings.recode = RecodeLosslessly;
    settings.recodeSettings.level =
        state.OptimiseThoroughly ? RecodeLevel::Thorough : RecodeLevel::Standard;
  }
  // A request left over from an earlier run would stop this one after its first file.
  state.CancelRequested = false;
  app::ShowNumber(labelDV06_, state.FileCount);
  // Paints the total at once instead of waiting for the event loop.
  labelDV06_->repaint();
  if (!ConfirmWarning()) return;

  app::ProgressPacer pacer;
  QStringList changed;
  QStringList notOptimised;
  // The hooks hold references to the locals above. That is sound because RunReduction calls them
  // on this thread and only before it returns.
  ReductionRunHooks hooks;
  // The run occupies the window's thread, so a click on Abort is only handled when this is called:
  // before each file, and about every 50 ms while a re-encode is awaited.
  hooks.processEvents = [this] { form_.ProcessEvents(); };
  hooks.progress = [this, &pacer](std::int64_t bytesSaved, std::int32_t done) {
    if (pacer.Due()) ShowProgress(bytesSaved, done);
  };
  hooks.stopRequested = [&state] { return state.CancelRequested; };
  // A copy that cannot be made is passed over; a file another program changed is named.
  hooks.report = [&changed, &notOptimised](const FileReport& report) {
    if (report.outcome == FileOutcome::Changed) changed << QString::fromStdString(report.error);
    // Tested apart from the outcome: a file can be reduced by the cuts and still be listed because
    // its re-encode was refused.
    if (!report.notOptimised.empty())
      notOptimised << QString::fromStdString(report.target + ": " + report.notOptimised);
  };
  const ReductionRunResult result = RunReduction(state.WorkList, settings, hooks);
  // The pacer may have swallowed the last steps, and the last commit can lower the saving, as
  // files that did not take their new content are subtracted again.
  ShowProgress(result.BytesSaved, result.done);
  if (!changed.isEmpty()) form_.ShowError(changed.join('\r'));
  if (!notOptimised.isEmpty()) ShowNotOptimised(notOptimised);
  for (const std::string& error : result.errors) form_.ShowError(QString::fromStdString(error));
  // After an error neither the finished nor the cancelled message follows.
  if (!result.errors.empty()) return;
  form_.ShowMessage(form_.LoadText(state.CancelRequested ? ui::message::kReductionCancelled
                                                         : ui::message::kReductionReady),
                    ui::MessageKind::Information, {ui::DialogButton::OK});
}

// Keeps the choice in the state for this session and in the settings file for later ones.
void ReduceTab::KeepOptimiseChoice(bool ticked) {
  form_.State().OptimisePictureData = ticked;
  ui::WriteSettings(form_, [ticked](app::IniFile& settings) {
    settings.WriteBool(app::kSettingsSection, app::kOptimisePictureDataKey, ticked);
  });
}

// The files the re-encode had to leave as the cuts left them are no error: they are told once,
// after the run.
void ReduceTab::ShowNotOptimised(const QStringList& lines) {
  QStringList text{form_.LoadText(kNotOptimisedHeadingId)};
  text << lines.mid(0, kNotOptimisedShown);
  // With 13 lines, the first 10 are shown and the closing text says 3; with exactly 10 there is no
  // closing text.
  if (lines.size() > kNotOptimisedShown)
    text << form_.LoadText(ui::message::kAndMore)
                .replace("%d", QString::number(lines.size() - kNotOptimisedShown));
  form_.ShowMessage(text.join('\r'), ui::MessageKind::Information, {ui::DialogButton::OK});
}

// Shows the field's whole text as its hint, so that a path longer than the field can be read; an
// empty field gets a fixed text instead.
void ReduceTab::Edit_DV01MouseMove() {
  TFormHaupt::SetHint(editDV01_,
                      editDV01_->text().isEmpty() ? form_.LoadText(5) : editDV01_->text());
}

bool ReduceTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editDV01_ && event->type() == QEvent::MouseMove) Edit_DV01MouseMove();
  // The base class returns false, so the field still receives the event itself.
  return QObject::eventFilter(watched, event);
}

}  // namespace reduce
