/*
 * Shows the matching files of the defect target folder beside a list of files to delete. ShowPage
 * empties the deletion list and reads the folder; selected names are then copied across, rows can
 * be taken out again, and a confirmed delete moves the listed files to the trash and rereads the
 * folder. The grid itself is the only store of the deletion list: SetRow writes it and
 * DeletionList reads it back. It always keeps at least one row, and a single row with an empty
 * name stands for an empty list.
 */
#include "defects/DefectResultPage.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "ui/FolderView.h"
#include "ui/GradientFill.h"
#include "ui/MessageIds.h"
#include "ui/PreviewWindow.h"

namespace defects {
namespace {

using app::TFormHaupt;

// Measures of the page at its base size; Place adds the growth. The left list starts at 8 and is
// 346 wide, so it ends at 354, and the found list at 362 leaves a gap of 8.
constexpr int kListTop = 36;
constexpr int kListWidth = 346;
constexpr int kListHeight = 206;
constexpr int kFoundListLeft = 362;
constexpr int kButtonTop = 5;
constexpr int kButtonSize = 26;
constexpr const char* kFoundMask = "Defekt*.jpg;Defekt*.jpeg";
// Holds the exact bytes of a folder or file name beside the text shown, because a name that is not
// valid UTF-8 could not be recovered from the display text.
constexpr int kPathRole = Qt::UserRole;

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell that was never set reads as empty, just like the blank row of an empty list.
std::string CellBytes(const QTableWidgetItem* cell) {
  if (!cell) return {};
  const QByteArray bytes = cell->data(kPathRole).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QLabel* MakeTitlePanel(QWidget* page, const char* name) {
  auto* panel = new QLabel(page);
  panel->setObjectName(name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setAlignment(Qt::AlignCenter);
  panel->setAutoFillBackground(true);
  QFont bold = panel->font();
  bold.setBold(true);
  panel->setFont(bold);
  return panel;
}

// The size is fixed here, 30 by 26, and Place only moves the buttons. Four of them stand 35 apart,
// which leaves 5 pixels between neighbours.
QToolButton* MakeSpeedButton(QWidget* page, const char* name, QStyle::StandardPixmap picture) {
  auto* button = new QToolButton(page);
  button->setObjectName(name);
  button->setIcon(page->style()->standardIcon(picture));
  button->resize(kButtonSize + 4, kButtonSize);
  return button;
}

}  // namespace

// The form must already hold its upper page, the two BitBtn buttons and the menu entries, since
// they are looked up here and used at once. The order inside matters too: the popup menu and the
// preview attach to lists that BuildPage makes, the connections need its buttons, and
// ApplyLanguage sets texts on all of them.
DefectResultPage::DefectResultPage(TFormHaupt& form)
    : form_(form),
      page_(form.UpperPage(1)),
      bitBtnDDS01_(form.findChild<QPushButton*>("BitBtn_DDS01")),
      bitBtnDDS03_(form.findChild<QPushButton*>("BitBtn_DDS03")) {
  BuildPage();
  BuildPopupMenu();
  BuildPreview();
  connect(bitBtnDDS03_, &QPushButton::clicked, this, &DefectResultPage::BitBtn_DDS03Click);
  connect(speedButtonDef1_, &QToolButton::clicked, this, &DefectResultPage::SpeedButton_Def1Click);
  connect(speedButtonDef2_, &QToolButton::clicked, this, &DefectResultPage::SpeedButton_Def2Click);
  connect(speedButtonDef3_, &QToolButton::clicked, this, &DefectResultPage::SpeedButton_Def3Click);
  connect(speedButtonDef4_, &QToolButton::clicked, this, &DefectResultPage::SpeedButton_Def4Click);
  connect(speedButtonDef5_, &QToolButton::clicked, this, &DefectResultPage::SpeedButton_Def5Click);
  connect(form_.MenuEntry("HMenu_DDL"), &QAction::triggered, this,
          &DefectResultPage::SpeedButton_Def4Click);
  // Connected after the defect tab's own handler, so the list shows the folder as the undo left it.
  connect(form_.MenuEntry("HMenu_RV"), &QAction::triggered, this,
          &DefectResultPage::UpdateFoundList);
  connect(fileListBoxDef1_, &QListWidget::itemDoubleClicked, this,
          &DefectResultPage::FileListBox_Def1DblClick);
  ApplyLanguage();
}

void DefectResultPage::BuildPage() {
  (new ui::TGradientFill(page_))->setObjectName("GradientFill_Def1");
  panelDef1_ = MakeTitlePanel(page_, "Panel_Def1");
  panelDef2_ = MakeTitlePanel(page_, "Panel_Def2");

  stringGridDef1_ = new QTableWidget(1, 2, page_);
  stringGridDef1_->setObjectName("StringGrid_Def1");
  stringGridDef1_->horizontalHeader()->hide();
  stringGridDef1_->verticalHeader()->hide();
  stringGridDef1_->verticalHeader()->setMinimumSectionSize(16);
  stringGridDef1_->verticalHeader()->setDefaultSectionSize(16);
  stringGridDef1_->setShowGrid(false);
  stringGridDef1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  stringGridDef1_->setSelectionMode(QAbstractItemView::SingleSelection);
  stringGridDef1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  stringGridDef1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The folder column has no width, so the user sees only names, yet its cells still carry the
  // folder that the deletion needs.
  stringGridDef1_->setColumnWidth(0, 0);
  // Puts the blank row in place, so that the grid counts as an empty list from the start.
  ClearDeletionList();

  fileListBoxDef1_ = new ui::TFileListBox(kFoundMask, page_);
  fileListBoxDef1_->setObjectName("FileListBox_Def1");

  speedButtonDef5_ = MakeSpeedButton(page_, "SpeedButton_Def5", QStyle::SP_DialogResetButton);
  speedButtonDef4_ = MakeSpeedButton(page_, "SpeedButton_Def4", QStyle::SP_TrashIcon);
  speedButtonDef3_ = MakeSpeedButton(page_, "SpeedButton_Def3", QStyle::SP_ArrowLeft);
  speedButtonDef2_ = MakeSpeedButton(page_, "SpeedButton_Def2", QStyle::SP_DialogCancelButton);
  speedButtonDef1_ = MakeSpeedButton(page_, "SpeedButton_Def1", QStyle::SP_DirIcon);
  // Base positions for now; resize events of the page, caught by the filter below, bring the later
  // ones.
  Place(0, 0);
  page_->installEventFilter(this);
}

void DefectResultPage::BuildPopupMenu() {
  popupMenu2_ = new QMenu(page_);
  popupMenu2_->setObjectName("PopupMenu2");
  // The order of these entries is tied to ApplyLanguage, which gives out text numbers by position.
  // A new entry in the middle would shift the texts of those after it.
  const struct {
    const char* name;
    void (DefectResultPage::*handler)();
  } entries[] = {{"PMenu02_ADM", &DefectResultPage::PMenu02_ADMClick},
                 {"PMenu02_LL", &DefectResultPage::SpeedButton_Def5Click},
                 {"PMenu02_DILL", &DefectResultPage::SpeedButton_Def4Click},
                 {"PMenu02_ZZV", &DefectResultPage::SpeedButton_Def1Click}};
  for (const auto& entry : entries) {
    QAction* action = popupMenu2_->addAction(QString());
    action->setObjectName(entry.name);
    connect(action, &QAction::triggered, this, entry.handler);
  }
  // Kept in a member and out of the table because its text numbers lie outside the run used for
  // the other entries.
  pMenu02VS_ = popupMenu2_->addAction(QString());
  pMenu02VS_->setObjectName("PMenu02_VS");
  connect(pMenu02VS_, &QAction::triggered, this, &DefectResultPage::PMenu02_VSClick);
  fileListBoxDef1_->SetPopupMenu(popupMenu2_);
  app::PopUpOnRightClick(stringGridDef1_, popupMenu2_);
}

void DefectResultPage::BuildPreview() {
  // The folder is asked for at each call, so the preview follows when the found list changes to
  // another one. No item gives an empty path.
  preview_ = new ui::PreviewWindow(form_, fileListBoxDef1_, [this](const QListWidgetItem* item) {
    return item ? fileListBoxDef1_->Directory() + fileListBoxDef1_->NameOf(item) : std::string();
  });
}

void DefectResultPage::PMenu02_VSClick() { preview_->Open(); }

void DefectResultPage::ApplyLanguage() {
  panelDef1_->setText(form_.LoadText(48));
  panelDef2_->setText(form_.LoadText(49));
  TFormHaupt::SetHint(speedButtonDef5_, form_.LoadText(50));
  TFormHaupt::SetHint(speedButtonDef4_, form_.LoadText(51));
  TFormHaupt::SetHint(speedButtonDef3_, form_.LoadText(52));
  TFormHaupt::SetHint(speedButtonDef2_, form_.LoadText(53));
  TFormHaupt::SetHint(speedButtonDef1_, form_.LoadText(54));
  TFormHaupt::SetHint(stringGridDef1_, form_.LoadText(55));
  TFormHaupt::SetHint(fileListBoxDef1_, form_.LoadText(56));
  // Numbers go in pairs, the text and then its hint: the first entry takes 1156 and 1157, the
  // fourth 1162 and 1163.
  int textId = 1156;
  for (QAction* entry : popupMenu2_->actions()) {
    if (entry == pMenu02VS_) continue;
    entry->setText(form_.LoadText(textId));
    TFormHaupt::SetHint(entry, form_.LoadText(textId + 1));
    textId += 2;
  }
  pMenu02VS_->setText(form_.LoadText(1772));
  TFormHaupt::SetHint(pMenu02VS_, form_.LoadText(1775));
  preview_->ApplyLanguage();
}

// dW and dH tell how much larger the page is than its base size. Each list gets half of the extra
// width and all of the extra height. With dW = 100 the left list is 396 wide and ends at 404, and
// the right one runs from 412 to 808.
void DefectResultPage::Place(int dW, int dH) {
  const int half = dW / 2;
  const int listWidth = kListWidth + half;
  const int listHeight = kListHeight + dH;
  panelDef1_->setGeometry(8, kButtonTop, 208, kButtonSize);
  panelDef2_->setGeometry(kFoundListLeft + half, kButtonTop, 310, kButtonSize);
  stringGridDef1_->setGeometry(8, kListTop, listWidth, listHeight);
  stringGridDef1_->setColumnWidth(1, listWidth - 22);
  fileListBoxDef1_->setGeometry(kFoundListLeft + half, kListTop, listWidth, listHeight);
  // Moves by the whole growth to stay flush with the right edge of the found list: 678 + 30 = 708
  // at base size, as is 362 + 346.
  speedButtonDef1_->move(678 + dW, kButtonTop);
  speedButtonDef2_->move(327 + half, kButtonTop);
  speedButtonDef3_->move(292 + half, kButtonTop);
  speedButtonDef4_->move(257 + half, kButtonTop);
  speedButtonDef5_->move(222 + half, kButtonTop);
}

// Turns the page's new size into growth over the base size. The event is passed on, so the page
// still handles its own resize.
bool DefectResultPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize)
    Place(page_->width() - app::kClientWidth, page_->height() - app::kUpperAreaHeight);
  return QObject::eventFilter(watched, event);
}

void DefectResultPage::BitBtn_DDS03Click() {
  if (form_.State().DefectResultShown)
    HidePage();
  else
    ShowPage();
}

// Leaves the form in the exact reverse of what HidePage sets: the two menu entries, the shown flag
// and the BitBtn buttons change together, and BitBtn_DDS03Click relies on the flag to choose
// between the two.
void DefectResultPage::ShowPage() {
  app::ProgramState& state = form_.State();
  form_.MenuEntry("HMenu_DDS")->setEnabled(false);
  form_.MenuEntry("HMenu_DDL")->setEnabled(true);
  ClearDeletionList();
  form_.ShowUpperPage(1);
  // A target folder that cannot be shown leaves the list as it was.
  if (platform::IsFolder(state.DefectTargetDir))
    fileListBoxDef1_->SetDirectory(state.DefectTargetDir);
  state.DefectResultShown = true;
  bitBtnDDS03_->setText(form_.LoadText(1));
  TFormHaupt::SetHint(bitBtnDDS03_, form_.LoadText(2));
  bitBtnDDS01_->setEnabled(false);
}

// The deletion list is left alone here; the next ShowPage empties it.
void DefectResultPage::HidePage() {
  form_.ShowUpperPage(0);
  form_.State().DefectResultShown = false;
  form_.MenuEntry("HMenu_DDS")->setEnabled(true);
  form_.MenuEntry("HMenu_DDL")->setEnabled(false);
  bitBtnDDS03_->setText(form_.LoadText(3));
  TFormHaupt::SetHint(bitBtnDDS03_, form_.LoadText(4));
  bitBtnDDS01_->setEnabled(true);
}

void DefectResultPage::SpeedButton_Def1Click() { HidePage(); }

void DefectResultPage::SpeedButton_Def2Click() {
  if (DeletionListEmpty()) return;
  if (form_.ShowMessage(form_.LoadText(ui::message::kRemoveFromDeletionList),
                        ui::MessageKind::Confirmation,
                        {ui::DialogButton::Yes, ui::DialogButton::No}) != ui::kResultYes)
    return;
  // The last row is blanked instead of removed, because the grid must keep one row. With no
  // current cell currentRow() is -1, which max turns into the first row.
  if (stringGridDef1_->rowCount() > 1)
    stringGridDef1_->removeRow(std::max(0, stringGridDef1_->currentRow()));
  else
    ClearDeletionList();
}

// Copies the selected names across and skips those already listed. Folder and name are compared
// together, so files of the same name from two folders are both kept.
void DefectResultPage::SpeedButton_Def3Click() {
  // With the separator at its end, folder and name can simply be joined when the file is deleted.
  const std::string folder = platform::WithSeparator(fileListBoxDef1_->Directory());
  std::vector<Entry> listed = DeletionList();
  for (const std::string& name : fileListBoxDef1_->SelectedNames()) {
    const bool known = std::any_of(listed.begin(), listed.end(), [&](const Entry& entry) {
      return entry.folder == folder && entry.name == name;
    });
    if (known) continue;
    // An empty list still has its blank row, which the first name overwrites; after that the row
    // count is the next free index. Two names added to an empty list go to row 0 and to a newly
    // inserted row 1.
    const int row = listed.empty() ? 0 : stringGridDef1_->rowCount();
    if (row > 0) stringGridDef1_->insertRow(row);
    listed.push_back({folder, name});
    SetRow(row, listed.back());
  }
}

void DefectResultPage::SpeedButton_Def4Click() {
  // Works on a copy of the list, so the grid is not read again while files are being moved.
  const std::vector<Entry> listed = DeletionList();
  if (listed.empty()) {
    form_.ShowMessage(form_.LoadText(ui::message::kDeletionListEmpty) + '\r' +
                          form_.LoadText(ui::message::kDeletionListEmptyEnd),
                      ui::MessageKind::Warning, {ui::DialogButton::OK});
    return;
  }
  if (form_.ShowMessage(form_.LoadText(ui::message::kDeleteListedFiles), ui::MessageKind::Warning,
                        {ui::DialogButton::OK, ui::DialogButton::Abort}) != ui::kResultOK)
    return;
  {
    app::HourglassScope hourglass;
    // A file the trash cannot take stays where it is; the found list read again shows it.
    for (const Entry& entry : listed) platform::MoveToTrash(entry.folder + entry.name);
  }
  fileListBoxDef1_->Update();
  // Emptied even if a file stayed behind; to try again, the user picks it from the found list.
  ClearDeletionList();
}

void DefectResultPage::SpeedButton_Def5Click() { ClearDeletionList(); }

void DefectResultPage::FileListBox_Def1DblClick(QListWidgetItem* item) {
  form_.OpenFile(fileListBoxDef1_->NameOf(item), fileListBoxDef1_->Directory());
}

void DefectResultPage::PMenu02_ADMClick() { fileListBoxDef1_->selectAll(); }

// Before a folder has been set there is nothing to read again, and the undo entry that triggers
// this may be used without the page ever having been opened.
void DefectResultPage::UpdateFoundList() {
  if (!fileListBoxDef1_->Directory().empty()) fileListBoxDef1_->Update();
}

// The name alone decides, as the blank row has an empty one.
bool DefectResultPage::DeletionListEmpty() const {
  return stringGridDef1_->rowCount() == 1 && CellBytes(stringGridDef1_->item(0, 1)).empty();
}

std::vector<DefectResultPage::Entry> DefectResultPage::DeletionList() const {
  std::vector<Entry> listed;
  // The blank row must not come back as an entry, or SpeedButton_Def4Click would ask to delete an
  // empty path.
  if (DeletionListEmpty()) return listed;
  for (int row = 0; row < stringGridDef1_->rowCount(); ++row)
    listed.push_back(
        {CellBytes(stringGridDef1_->item(row, 0)), CellBytes(stringGridDef1_->item(row, 1))});
  return listed;
}

// The row must already exist. setItem takes ownership of the new cell and deletes the one it
// replaces, so a row can be overwritten freely.
void DefectResultPage::SetRow(int row, const Entry& entry) {
  const std::string* cells[] = {&entry.folder, &entry.name};
  for (int column = 0; column < 2; ++column) {
    auto* cell = new QTableWidgetItem(ui::DisplayText(*cells[column]));
    cell->setData(kPathRole, Bytes(*cells[column]));
    stringGridDef1_->setItem(row, column, cell);
  }
}

void DefectResultPage::ClearDeletionList() {
  // Drops every row after the first, which SetRow then overwrites with an empty folder and name.
  stringGridDef1_->setRowCount(1);
  SetRow(0, {});
}

}  // namespace defects
