/*
 * Lets the user choose a level of likeness and start, watch and abort a search for similar
 * pictures. A click on the start button collects the work list and hands a copy to a search
 * thread, while the window thread stays in an event loop until that thread reports its end. Counts
 * and the stop request cross between the two threads as atomics; the result and the error text are
 * read only after the join. The finished result is kept in the tab and announced by a signal. The
 * level and the recursive choice are read from the settings file at construction and written back
 * on every change.
 */
#include "similar/SimilarTab.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "app/IniFile.h"
#include "app/ProgressPacer.h"
#include "similar/HashCache.h"
#include "ui/Dialogs.h"

namespace similar {
namespace {

using app::TFormHaupt;

// Of section "Optionen": the level of likeness (0 nearly identical, 1 similar, 2 loosely
// similar) and 1 when the search takes the whole folder tree.
constexpr const char* kLevelKey = "AehnlichStufe";
constexpr const char* kRecursiveKey = "AehnlichRekursiv";

// The place in this table is the number kept in the settings file. kLevelTextIds and levelItems_
// follow the same order, so a new or moved level must change in all three.
constexpr LevelName kLevels[] = {LevelName::NearlyIdentical, LevelName::Similar,
                                 LevelName::LooselySimilar};
constexpr int kLevelTextIds[] = {1802, 1803, 1804};
constexpr int kDefaultLevel = 1;

}  // namespace

SimilarTab::SimilarTab(TFormHaupt& form, int index) : form_(form) {
  BuildTab(form_.TabBox(index));
  BuildPanel(form_.ColumnPage(index));
  connect(bitBtnSim01_, &QPushButton::clicked, this, &SimilarTab::BitBtn_Sim01Click);
  connect(bitBtnSim02_, &QPushButton::clicked, this, &SimilarTab::BitBtn_Sim02Click);
}

void SimilarTab::BuildTab(QWidget* tab) {
  bitBtnSim01_ = app::MakeButton(tab, "BitBtn_Sim01", QRect(10, 10, 270, 30));
  bitBtnSim01_->setIcon(tab->style()->standardIcon(QStyle::SP_MediaPlay));
  bitBtnSim03_ = app::MakeButton(tab, "BitBtn_Sim03", QRect(10, 45, 270, 30));
  bitBtnSim03_->setIcon(tab->style()->standardIcon(QStyle::SP_FileDialogListView));
  app::MakeVerticalLine(tab, 290);
  const app::RadioGroup radio =
      app::MakeRadioGroup(tab, "RadioGroup_Sim01", QRect(300, 5, 200, 80));
  radioGroupSim01_ = radio.group;
  auto* loose = new QRadioButton(radio.group);
  loose->setObjectName("RadioGroup_Sim01_Item2");
  radio.group->layout()->addWidget(loose);
  // From here on a button is known by its index: 0, 1 and 2 select the same places in kLevels and
  // kLevelTextIds.
  levelItems_ = {radio.item0, radio.item1, loose};
  checkBoxSim01_ = app::MakeCheckBox(tab, "CheckBox_Sim01", QRect(300, 120, 205, 17));

  const app::IniFile settings(form_.State().SettingsFilePath());
  const int level = settings.ReadInteger(app::kSettingsSection, kLevelKey, kDefaultLevel);
  // A number outside 0 to 2 in the settings file falls back to the default: a stored 7 checks item
  // 1.
  levelItems_[level >= 0 && level < 3 ? level : kDefaultLevel]->setChecked(true);
  checkBoxSim01_->setChecked(settings.ReadBool(app::kSettingsSection, kRecursiveKey, false));
  // Connected only after the stored choices are set, so that loading them does not write them back
  // at once.
  for (QRadioButton* item : levelItems_)
    connect(item, &QRadioButton::toggled, this, [this](bool on) {
      // A change of level toggles two buttons, one off and one on; acting on the one switched on
      // writes the settings once.
      if (on) KeepChoices();
    });
  connect(checkBoxSim01_, &QCheckBox::toggled, this, &SimilarTab::KeepChoices);
}

void SimilarTab::BuildPanel(QWidget* column) {
  QFrame* panel = app::MakeProgressPanel(column, "Panel_Sim01");
  labelSim01_ = app::MakeLabel(panel, "Label_Sim01", QRect(10, 6, 180, 16));
  labelSim02_ = app::MakeLabel(panel, "Label_Sim02", QRect(10, 22, 180, 16));
  labelSim03_ = app::MakeLabel(panel, "Label_Sim03", QRect(10, 42, 180, 16));
  labelSim04_ = app::MakeLabel(panel, "Label_Sim04", QRect(10, 58, 180, 16));
  labelSim05_ = app::MakeLabel(panel, "Label_Sim05", QRect(10, 78, 180, 16));
  labelSim06_ = app::MakeLabel(panel, "Label_Sim06", QRect(10, 94, 180, 16));
  for (QLabel* value : {labelSim02_, labelSim04_, labelSim06_}) app::ShowNumber(value, 0);
  progressBarSim01_ = app::MakeProgressBar(panel, "ProgressBar_Sim01", QRect(10, 118, 180, 16));
  bitBtnSim02_ = app::MakeAbortButton(panel, "BitBtn_Sim02");
}

// The constructor loads no texts, so this must run once before the tab is readable, and again
// after a change of language.
void SimilarTab::ApplyLanguage() {
  labelSim01_->setText(form_.LoadText(19));
  labelSim03_->setText(form_.LoadText(1808));
  labelSim05_->setText(form_.LoadText(1809));
  bitBtnSim02_->setText(form_.LoadText(22));
  TFormHaupt::SetHint(bitBtnSim02_, form_.LoadText(23));
  bitBtnSim01_->setText(form_.LoadText(1811));
  TFormHaupt::SetHint(bitBtnSim01_, form_.LoadText(1812));
  radioGroupSim01_->setTitle(form_.LoadText(1813));
  TFormHaupt::SetHint(radioGroupSim01_, form_.LoadText(1814));
  for (std::size_t i = 0; i < levelItems_.size(); ++i)
    levelItems_[i]->setText(form_.LoadText(kLevelTextIds[i]));
  checkBoxSim01_->setText(form_.LoadText(31));
  TFormHaupt::SetHint(checkBoxSim01_, form_.LoadText(32));
  ShowResultToggle();
}

void SimilarTab::ShowResultToggle() {
  // The state is read at the time of the call, so SimilarResultShown must be changed before
  // calling this.
  const bool shown = form_.State().SimilarResultShown;
  bitBtnSim03_->setText(form_.LoadText(shown ? 1 : 7));
  TFormHaupt::SetHint(bitBtnSim03_, form_.LoadText(shown ? 2 : 1815));
}

LevelName SimilarTab::ChosenLevel() const {
  for (std::size_t i = 0; i < levelItems_.size(); ++i)
    if (levelItems_[i]->isChecked()) return kLevels[i];
  // Reached only when no button is checked.
  return kLevels[kDefaultLevel];
}

void SimilarTab::KeepChoices() {
  int level = kDefaultLevel;
  for (std::size_t i = 0; i < levelItems_.size(); ++i)
    if (levelItems_[i]->isChecked()) level = static_cast<int>(i);
  const bool recursive = checkBoxSim01_->isChecked();
  ui::WriteSettings(form_, [level, recursive](app::IniFile& settings) {
    settings.WriteInteger(app::kSettingsSection, kLevelKey, level);
    settings.WriteBool(app::kSettingsSection, kRecursiveKey, recursive);
  });
}

void SimilarTab::ShowProgress(int files, int done) {
  // With a maximum of 0 Qt would show a busy indicator, so an empty list gets the range 0 to 1.
  progressBarSim01_->setRange(0, std::max(files, 1));
  progressBarSim01_->setValue(done);
  app::ShowNumber(labelSim02_, files);
  app::ShowNumber(labelSim04_, done);
}

void SimilarTab::BitBtn_Sim01Click() {
  std::string error;
  {
    app::BusyScope busy(form_);
    app::ProgramState& state = form_.State();
    // A flag left from an earlier Abort would stop the new search on the first pass of its event
    // loop.
    state.CancelRequested = false;
    for (QLabel* value : {labelSim02_, labelSim04_, labelSim06_}) app::ShowNumber(value, 0);
    progressBarSim01_->setValue(0);
    // Without a work list the earlier result stays and SearchEnded is not emitted.
    if (!form_.CollectWorkList(checkBoxSim01_->isChecked())) return;
    // The list is passed by value, so the search may move its paths away while state.WorkList
    // keeps its size for the count below.
    result_ = RunOffTheWindowThread(state.WorkList, LevelOf(ChosenLevel()), error);
    // Only pictures with a signature are in paths: of 10 files with 2 unreadable the bar stands at
    // 8 here, and the next step fills it to 10.
    ShowProgress(static_cast<int>(state.WorkList.size()), static_cast<int>(result_.paths.size()));
    // The files without a readable picture were looked at too.
    if (!result_.cancelled) progressBarSim01_->setValue(progressBarSim01_->maximum());
    app::ShowNumber(labelSim06_, static_cast<long long>(result_.groups.size()));
  }
  // Emitted after the block has ended the busy state, for cancelled and failed runs as well;
  // receivers must look at Result().cancelled.
  emit SearchEnded();
  if (!error.empty()) form_.ShowError(QString::fromStdString(error));
}

SimilarResult SimilarTab::RunOffTheWindowThread(std::vector<std::string> workList,
                                                const Level& level, std::string& error) {
  std::atomic<int> files = 0;
  std::atomic<int> done = 0;
  std::atomic<bool> stop = false;
  std::atomic<bool> finished = false;
  // Each report from the search thread wakes the window's event loop below; the counters are
  // read there, at the panel's pace.
  const auto wake = [this] {
    // The empty call does nothing itself; being queued to this object, it gives the waiting event
    // loop something to return for.
    QMetaObject::invokeMethod(
        this, [] {}, Qt::QueuedConnection);
  };
  app::ProgressPacer pacer;  // used by the search thread only
  // The processEvents hook keeps its empty default, because the hooks run on the search thread and
  // the window's events are handled in the loop below.
  SimilarSearchHooks hooks;
  hooks.cancelRequested = [&stop] { return stop.load(); };
  hooks.setFileCount = [&](int count) {
    files = count;
    wake();
  };
  hooks.setDoneCount = [&](int count) {
    done = count;
    // The count is stored every time, but the window is woken only when the pacer allows, so fast
    // cache hits do not flood its event queue.
    if (pacer.Due()) wake();
  };
  SimilarResult result;
  // Put together before the thread starts, so that the search thread does not touch the form.
  const std::string cachePath = form_.State().ProgramDir + kHashCacheFileName;
  std::thread search([&] {
    try {
      HashCache cache(cachePath);
      result = SearchSimilar(std::move(workList), level, cache, hooks);
    } catch (const std::exception& failure) {
      // An exception leaving the thread's function would end the program. It becomes an empty,
      // cancelled result, and the caller shows the text.
      result = SimilarResult{};
      result.cancelled = true;
      error = failure.what();
    }
    // Set before the wake: the other way round, the loop could wake, find the search unfinished
    // and then wait with no further report to come.
    finished = true;
    wake();
  });
  const app::ProgramState& state = form_.State();
  while (!finished) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Abort, and the window closed during the run, both set the flag on this thread.
    if (state.CancelRequested) stop = true;
    ShowProgress(files, done);
  }
  // The thread holds references to this function's locals and writes result and error, so it must
  // have ended before they are read or go out of scope.
  search.join();
  return result;
}

// The click is handled inside the event loop of RunOffTheWindowThread, which passes the flag on to
// the search thread right afterwards; the search ends at its next check.
void SimilarTab::BitBtn_Sim02Click() { form_.State().CancelRequested = true; }

}  // namespace similar
