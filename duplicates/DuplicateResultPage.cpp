/*
 * Shows the blocks of duplicates in a list and carries out the actions on them. FillResultList
 * stores each line's raw bytes beside its display text, and ResultLine reads them back when a path
 * is needed. Empty lines separate the blocks, which both the selection of copies and the choice of
 * the line to keep rely on. TrashSelectedLines pairs each selected line with a kept one, leaves
 * the decision to TrashCopies and removes the lines whose files went. The page object connects its
 * buttons, menu and list to these functions.
 */
#include "duplicates/DuplicateResultPage.h"

#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "duplicates/CopyTrash.h"
#include "ui/FolderView.h"
#include "ui/MessageIds.h"
#include "ui/PreviewWindow.h"

namespace duplicates {
namespace {

using app::TFormHaupt;

constexpr int kListWidth = 711;
constexpr int kListHeight = 206;
constexpr int kButtonTop = 218;
// The item data that holds a line's bytes; paths are taken from here, not from the display text.
constexpr int kPathRole = Qt::UserRole;

}  // namespace

void FillResultList(QListWidget* list, const std::vector<std::string>& lines) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) texts << ui::DisplayText(line);
  list->setUpdatesEnabled(false);
  list->clear();
  // The items must exist before the loop below can attach the bytes; one text per line keeps row
  // numbers and line indexes the same.
  list->addItems(texts);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    list->item(static_cast<int>(row))
        ->setData(kPathRole, QByteArray(line.data(), static_cast<qsizetype>(line.size())));
  }
  list->setUpdatesEnabled(true);
}

std::string ResultLine(const QListWidgetItem* item) {
  if (!item) return {};
  const QByteArray bytes = item->data(kPathRole).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A line counts as a copy when it and the line above are both non-empty. The loop goes one step
// past the last row to close a run that reaches the end. With the lines a, b, c, empty, d, e it
// selects the runs 1 to 2 and 5 to 5.
void SelectAllButTheFirst(QListWidget* list) {
  // One selection change for the whole list, however many lines it has.
  QItemSelection copies;
  QAbstractItemModel* model = list->model();
  int runStart = -1;
  const int count = list->count();
  for (int row = 1; row <= count; ++row) {
    const bool copy =
        row < count && !list->item(row - 1)->text().isEmpty() && !list->item(row)->text().isEmpty();
    if (copy && runStart < 0) runStart = row;
    if (!copy && runStart >= 0) {
      copies.select(model->index(runStart, 0), model->index(row - 1, 0));
      runStart = -1;
    }
  }
  list->selectionModel()->select(copies, QItemSelectionModel::Select);
}

// Handles one block at a time and returns one entry per selected row, in the same order. In a
// block of rows 0 to 2, selecting 0 and 2 gives 1 and 1; selecting all three gives 0, 0 and 0, so
// row 0 is paired with itself.
std::vector<int> KeptLinesOfSelected(const QListWidget* list, const std::vector<int>& selected) {
  const int count = list->count();
  std::vector<bool> isSelected(static_cast<std::size_t>(count), false);
  for (int row : selected) isSelected[static_cast<std::size_t>(row)] = true;
  std::vector<int> kept;
  kept.reserve(selected.size());
  auto next = selected.begin();
  while (next != selected.end()) {
    if (list->item(*next)->text().isEmpty()) {
      kept.push_back(-1);
      ++next;
      continue;
    }
    int blockStart = *next;
    while (blockStart > 0 && !list->item(blockStart - 1)->text().isEmpty()) --blockStart;
    int blockEnd = *next;
    while (blockEnd + 1 < count && !list->item(blockEnd + 1)->text().isEmpty()) ++blockEnd;
    int keep = blockStart;
    for (int row = blockStart; row <= blockEnd; ++row) {
      if (!isSelected[static_cast<std::size_t>(row)]) {
        keep = row;
        break;
      }
    }
    // Ascending order puts the block's selected rows next to each other, so one scan of the block
    // serves them all.
    for (; next != selected.end() && *next <= blockEnd; ++next) kept.push_back(keep);
  }
  return kept;
}

void TrashSelectedLines(TFormHaupt& form, QListWidget* list, const FoundAs& foundAs) {
  app::ProgramState& state = form.State();
  std::vector<int> selected;
  for (const QModelIndex& index : list->selectionModel()->selectedRows())
    selected.push_back(index.row());
  // The selection model promises no order, but KeptLinesOfSelected and the removal at the end both
  // need ascending rows.
  std::sort(selected.begin(), selected.end());
  state.WorkList.clear();
  for (int row : selected) state.WorkList.push_back(ResultLine(list->item(row)));
  if (selected.empty()) {
    form.ShowMessage(form.LoadText(ui::message::kNoDuplicateSelected), ui::MessageKind::Information,
                     {ui::DialogButton::OK});
    return;
  }
  if (form.ShowMessage(form.LoadText(selected.size() == 1 ? ui::message::kDeleteOneFile
                                                          : ui::message::kDeleteFiles),
                       ui::MessageKind::Confirmation,
                       {ui::DialogButton::Yes, ui::DialogButton::No}) != ui::kResultYes)
    return;
  app::HourglassScope hourglass;
  list->setEnabled(false);
  // From here until the lines are removed, rows are known only by number, so no line may be added
  // or taken out in between.
  const std::vector<int> kept = KeptLinesOfSelected(list, selected);
  std::vector<CopyToTrash> copies(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    copies[i].copy = state.WorkList[i];
    // Leaves the kept path empty for an empty line and for the line its block keeps, which makes
    // TrashCopies refuse both.
    if (kept[i] < 0 || kept[i] == selected[i]) continue;
    copies[i].kept = ResultLine(list->item(kept[i]));
    if (foundAs) {
      copies[i].copyAsFound = foundAs(list->item(selected[i]));
      copies[i].keptAsFound = foundAs(list->item(kept[i]));
    }
  }
  const std::vector<TrashVerdict> verdicts =
      TrashCopies(copies, SystemTrash(), state.LanguageOffset);
  // Stays ascending like the selection, so the removal can run backwards: taking a row out shifts
  // only the rows after it. takeItem hands the item over to the caller, which is why it is deleted
  // there.
  std::vector<int> deleted;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (verdicts[i].trashed) deleted.push_back(selected[i]);
  }
  list->setEnabled(true);
  // Only the lines whose files went into the trash go; the others stay selected, to show what
  // is still there.
  for (auto row = deleted.rbegin(); row != deleted.rend(); ++row) delete list->takeItem(*row);
}

DuplicateResultPage::DuplicateResultPage(TFormHaupt& form)
    : form_(form),
      page_(form.UpperPage(2)),
      listBoxDup02_(form.findChild<QListWidget*>("ListBox_Dup02")),
      bitBtnDup03_(form.findChild<QPushButton*>("BitBtn_Dup03")),
      bitBtnDup04_(form.findChild<QPushButton*>("BitBtn_Dup04")) {
  listBoxDup02_->setUniformItemSizes(true);
  bitBtnDup01_ = app::MakeButton(page_, "BitBtn_Dup01", QRect());
  bitBtnDup01_->setIcon(page_->style()->standardIcon(QStyle::SP_DialogApplyButton));
  bitBtnDup02_ = app::MakeButton(page_, "BitBtn_Dup02", QRect());
  bitBtnDup02_->setIcon(page_->style()->standardIcon(QStyle::SP_TrashIcon));
  bitBtnDup06_ = app::MakeButton(page_, "BitBtn_Dup06", QRect());
  bitBtnDup06_->setIcon(page_->style()->standardIcon(QStyle::SP_DialogResetButton));
  // Needs the list and the three new buttons, which were made with an empty rectangle and get
  // their geometry here.
  Place(0, 0);
  page_->installEventFilter(this);
  // Must run before ApplyLanguage, which sets the text of the menu entry and calls the preview.
  BuildPreview();
  connect(bitBtnDup04_, &QPushButton::clicked, this, &DuplicateResultPage::BitBtn_Dup04Click);
  connect(bitBtnDup01_, &QPushButton::clicked, this, &DuplicateResultPage::BitBtn_Dup01Click);
  connect(bitBtnDup02_, &QPushButton::clicked, this, &DuplicateResultPage::BitBtn_Dup02Click);
  connect(bitBtnDup06_, &QPushButton::clicked, this, &DuplicateResultPage::BitBtn_Dup06Click);
  connect(listBoxDup02_, &QListWidget::itemDoubleClicked, this,
          &DuplicateResultPage::ListBox_Dup02DblClick);
  ApplyLanguage();
}

void DuplicateResultPage::ApplyLanguage() {
  bitBtnDup01_->setText(form_.LoadText(57));
  bitBtnDup02_->setText(form_.LoadText(59));
  bitBtnDup06_->setText(form_.LoadText(61));
  TFormHaupt::SetHint(bitBtnDup06_, form_.LoadText(62));
  pMenu03VS_->setText(form_.LoadText(1772));
  TFormHaupt::SetHint(pMenu03VS_, form_.LoadText(1775));
  preview_->ApplyLanguage();
}

void DuplicateResultPage::BuildPreview() {
  popupMenu3_ = new QMenu(page_);
  popupMenu3_->setObjectName("PopupMenu3");
  pMenu03VS_ = popupMenu3_->addAction(QString());
  pMenu03VS_->setObjectName("PMenu03_VS");
  connect(pMenu03VS_, &QAction::triggered, this, &DuplicateResultPage::PMenu03_VSClick);
  app::PopUpOnRightClick(listBoxDup02_, popupMenu3_);
  preview_ = new ui::PreviewWindow(form_, listBoxDup02_, &ResultLine);
}

void DuplicateResultPage::PMenu03_VSClick() { preview_->Open(); }

// The list takes up the extra width and height, while the buttons only move down. For a page 100
// wider and 50 higher the list becomes 811 by 256 and the buttons start at 268, so the gap between
// them stays 7.
void DuplicateResultPage::Place(int dW, int dH) {
  listBoxDup02_->setGeometry(5, 5, kListWidth + dW, kListHeight + dH);
  // Wide enough for the longest caption of the three languages.
  bitBtnDup01_->setGeometry(5, kButtonTop + dH, 230, 30);
  bitBtnDup02_->setGeometry(245, kButtonTop + dH, 230, 30);
  bitBtnDup06_->setGeometry(485, kButtonTop + dH, 230, 30);
}

// Passes Place the difference from the design size, not the step since the last resize, so
// repeated resizes do not add up. The event still reaches the page.
bool DuplicateResultPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize)
    Place(page_->width() - app::kClientWidth, page_->height() - app::kUpperAreaHeight);
  return QObject::eventFilter(watched, event);
}

void DuplicateResultPage::BitBtn_Dup04Click() {
  app::ProgramState& state = form_.State();
  // The flag lives in the program state and drives everything below: the page shown, whether
  // bitBtnDup03_ can be used, and this button's own caption and hint.
  state.DupResultShown = !state.DupResultShown;
  form_.ShowUpperPage(state.DupResultShown ? 2 : 0);
  bitBtnDup03_->setEnabled(!state.DupResultShown);
  bitBtnDup04_->setText(form_.LoadText(state.DupResultShown ? 1 : 7));
  TFormHaupt::SetHint(bitBtnDup04_, form_.LoadText(state.DupResultShown ? 2 : 8));
}

void DuplicateResultPage::BitBtn_Dup01Click() { SelectAllButTheFirst(listBoxDup02_); }

// Passes no FoundAs, so each copy is compared with its kept file byte by byte.
void DuplicateResultPage::BitBtn_Dup02Click() { TrashSelectedLines(form_, listBoxDup02_); }

void DuplicateResultPage::BitBtn_Dup06Click() { listBoxDup02_->clear(); }

// An empty line, or no current item, hands OpenFile an empty path.
void DuplicateResultPage::ListBox_Dup02DblClick() {
  form_.OpenFile(ResultLine(listBoxDup02_->currentItem()), form_.DirectoryListBox1()->Directory());
}

}  // namespace duplicates
