/*
 * Wires a tab's button to a duplicate search and shows its outcome in three counters and a list.
 * One click handler runs the whole search on the calling thread, passing SearchDuplicates a set of
 * hooks that write to the labels and to a local vector. Abort works through shared state: its
 * handler only sets CancelRequested in the form's state, which the search reads back through a
 * hook. That click can arrive in mid-run because another hook lets the form process its events.
 */
#include "duplicates/DuplicatesTab.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "app/ProgressPacer.h"
#include "duplicates/DuplicateResultPage.h"
#include "duplicates/DuplicateSearch.h"
#include "platform/FileSystem.h"
#include "ui/FolderView.h"

namespace duplicates {

using app::TFormHaupt;

// Both Build methods must run before the connects, since they create the buttons that are still
// null until then.
DuplicatesTab::DuplicatesTab(TFormHaupt& form) : form_(form) {
  BuildTab();
  BuildPanel();
  listBoxDup02_ = new QListWidget(form_.UpperPage(2));
  listBoxDup02_->setObjectName("ListBox_Dup02");
  listBoxDup02_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(bitBtnDup03_, &QPushButton::clicked, this, &DuplicatesTab::BitBtn_Dup03Click);
  connect(bitBtnDup05_, &QPushButton::clicked, this, &DuplicatesTab::BitBtn_Dup05Click);
}

void DuplicatesTab::BuildTab() {
  QWidget* tab = form_.TabBox(2);
  bitBtnDup03_ = app::MakeButton(tab, "BitBtn_Dup03", QRect(10, 10, 150, 30));
  // No picture: the Dutch caption takes the whole width of the button.
  bitBtnDup04_ = app::MakeButton(tab, "BitBtn_Dup04", QRect(10, 45, 150, 30));
  bitBtnDup04_->setIcon(tab->style()->standardIcon(QStyle::SP_FileDialogListView));
}

void DuplicatesTab::BuildPanel() {
  QFrame* panel = app::MakeProgressPanel(form_.ColumnPage(2), "Panel_DS01");
  labelDup01_ = app::MakeLabel(panel, "Label_Dup01", QRect(10, 8, 180, 16));
  labelDup02_ = app::MakeLabel(panel, "Label_Dup02", QRect(10, 26, 180, 16));
  labelDup03_ = app::MakeLabel(panel, "Label_Dup03", QRect(10, 52, 180, 16));
  labelDup04_ = app::MakeLabel(panel, "Label_Dup04", QRect(10, 70, 180, 16));
  labelDup05_ = app::MakeLabel(panel, "Label_Dup05", QRect(10, 96, 180, 16));
  labelDup06_ = app::MakeLabel(panel, "Label_Dup06", QRect(10, 114, 180, 16));
  // The even-numbered labels hold numbers (files collected, files sharing a size, files found
  // identical); the odd ones hold their captions, set in ApplyLanguage.
  for (QLabel* value : {labelDup02_, labelDup04_, labelDup06_}) app::ShowNumber(value, 0);
  bitBtnDup05_ = app::MakeAbortButton(panel, "BitBtn_Dup05");
}

void DuplicatesTab::ApplyLanguage() {
  labelDup01_->setText(form_.LoadText(19));
  labelDup03_->setText(form_.LoadText(20));
  labelDup05_->setText(form_.LoadText(21));
  bitBtnDup05_->setText(form_.LoadText(22));
  TFormHaupt::SetHint(bitBtnDup05_, form_.LoadText(23));
  bitBtnDup03_->setText(form_.LoadText(44));
  TFormHaupt::SetHint(bitBtnDup03_, form_.LoadText(45));
  bitBtnDup04_->setText(form_.LoadText(7));
  TFormHaupt::SetHint(bitBtnDup04_, form_.LoadText(8));
}

void DuplicatesTab::BitBtn_Dup03Click() {
  app::BusyScope busy(form_);
  app::ProgramState& state = form_.State();
  // Cleared before the search starts, or an Abort left from an earlier run would cancel this one.
  state.CancelRequested = false;
  listBoxDup02_->clear();
  for (QLabel* value : {labelDup02_, labelDup04_, labelDup06_}) app::ShowNumber(value, 0);

  app::ProgressPacer pacer;
  // Declared outside the try block so that the catch branch can still show the count reached.
  int found = 0;
  DuplicateSearchHooks hooks;
  hooks.processEvents = [this] { form_.ProcessEvents(); };
  hooks.cancelRequested = [&state] { return state.CancelRequested; };
  hooks.setFileCount = [this](int count) { app::ShowNumber(labelDup02_, count); };
  hooks.setCandidateCount = [this](int count) { app::ShowNumber(labelDup04_, count); };
  hooks.countFound = [&] {
    ++found;
    // The label is redrawn only when the pacer says so and may lag behind: with 57 found it may
    // still read 50. Both ways out therefore write the final number.
    if (pacer.Due()) app::ShowNumber(labelDup06_, found);
  };
  // The lines are gathered and shown together when the run ends: the list is on a page that
  // cannot be shown during the run.
  std::vector<std::string> results;
  hooks.appendResult = [&results](const std::string& line) { results.push_back(line); };
  hooks.clearResults = [&results] { results.clear(); };
  hooks.foldersNotRead = [this](const std::vector<std::string>& folders) {
    form_.ReportFoldersNotRead(folders, 1651);
  };
  try {
    SearchDuplicates(form_.DirectoryListBox1()->Directory(), hooks, state.LanguageOffset);
  } catch (const platform::FileError& error) {
    // A file that vanishes or cannot be read ends the search early; the lines gathered until then
    // are listed before the error is shown.
    FillResultList(listBoxDup02_, results);
    app::ShowNumber(labelDup06_, found);
    form_.ShowError(QString::fromStdString(error.what()));
    return;
  }
  FillResultList(listBoxDup02_, results);
  app::ShowNumber(labelDup06_, found);
}

// Returns at once; the run ends only when the search next asks cancelRequested.
void DuplicatesTab::BitBtn_Dup05Click() { form_.State().CancelRequested = true; }

}  // namespace duplicates
