/*
 * Offers one button that deletes the empty folders below the folder selected in the form's
 * directory list. The click handler asks first, then runs the removal synchronously and gathers
 * the folders that could not be read. Only afterwards does it report those and confirm the end.
 */
#include "folders/FoldersTab.h"

#include <QPushButton>
#include <QStyle>

#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "folders/EmptyFolders.h"
#include "ui/FolderView.h"
#include "ui/MessageIds.h"

namespace folders {

FoldersTab::FoldersTab(app::TFormHaupt& form) : form_(form) {
  QWidget* tab = form_.TabBox(3);
  bitBtnSonst01_ = app::MakeButton(tab, "BitBtn_Sonst01", QRect(10, 10, 160, 30));
  bitBtnSonst01_->setIcon(tab->style()->standardIcon(QStyle::SP_TrashIcon));
  connect(bitBtnSonst01_, &QPushButton::clicked, this, &FoldersTab::BitBtn_Sonst01Click);
}

void FoldersTab::ApplyLanguage() {
  // The button carries its accelerator like the program's other job buttons.
  bitBtnSonst01_->setText("&" + form_.LoadText(46));
  app::TFormHaupt::SetHint(bitBtnSonst01_, form_.LoadText(47));
}

void FoldersTab::BitBtn_Sonst01Click() {
  const QString question = form_.LoadText(ui::message::kDeleteEmptyFolders) + '\r' +
                           form_.LoadText(ui::message::kCannotBeUndone);
  // Any answer but Yes leaves before a folder is touched.
  if (form_.ShowMessage(question, ui::MessageKind::Confirmation,
                        {ui::DialogButton::Yes, ui::DialogButton::No}) != ui::kResultYes)
    return;
  std::vector<std::string> foldersNotRead;
  {
    // The inner block ends the hourglass before the messages below appear.
    app::HourglassScope hourglass;
    // dryRun keeps its default of false, so the folders really are removed.
    EmptyFolderRemoval how;
    how.notRead = [&foldersNotRead](const std::string& folder) {
      foldersNotRead.push_back(folder);
    };
    RemoveEmptyFolders(form_.DirectoryListBox1()->Directory(), how);
  }
  form_.ReportFoldersNotRead(foldersNotRead, 1653);
  form_.ShowMessage(form_.LoadText(ui::message::kEmptyFoldersRemoved), ui::MessageKind::Information,
                    {ui::DialogButton::OK});
}

}  // namespace folders
