#include "ui/Pictures.h"

#include <QApplication>

// The resource file comes from a static library, so nothing would pull it into the program
// unless it is registered by name; the macro works only outside a namespace.
static void RegisterPictures() { Q_INIT_RESOURCE(pictures); }

namespace ui {
namespace {

struct OwnPicture {
  QStyle::StandardPixmap standard;
  const char* name;  // resources/pictures/NAME-16.png and NAME-32.png
};

constexpr OwnPicture kOwnPictures[] = {
    {QStyle::SP_ArrowBack, "undo"},
    {QStyle::SP_ArrowLeft, "arrow-left"},
    {QStyle::SP_DialogApplyButton, "check"},
    {QStyle::SP_DialogCancelButton, "cancel"},
    {QStyle::SP_DialogCloseButton, "quit"},
    {QStyle::SP_DialogHelpButton, "question"},
    {QStyle::SP_DialogOkButton, "check"},
    {QStyle::SP_DialogResetButton, "clear"},
    {QStyle::SP_DirClosedIcon, "folder"},
    {QStyle::SP_DirIcon, "folder"},
    {QStyle::SP_DirOpenIcon, "folder-open"},
    {QStyle::SP_DriveHDIcon, "drive"},
    {QStyle::SP_FileDialogContentsView, "result"},
    {QStyle::SP_FileDialogDetailedView, "options"},
    {QStyle::SP_FileDialogInfoView, "language"},
    {QStyle::SP_FileDialogListView, "list"},
    {QStyle::SP_FileIcon, "file"},
    {QStyle::SP_MediaPlay, "start"},
    {QStyle::SP_MessageBoxCritical, "error"},
    {QStyle::SP_MessageBoxInformation, "information"},
    {QStyle::SP_MessageBoxQuestion, "question"},
    {QStyle::SP_MessageBoxWarning, "warning"},
    {QStyle::SP_ToolBarHorizontalExtensionButton, "more"},  // a menu bar too narrow for its menus
    {QStyle::SP_TrashIcon, "trash"},
};

QIcon ReadPicture(const char* name) {
  QIcon picture;
  for (int size : {16, 32})
    picture.addFile(QString(":/pictures/%1-%2.png").arg(name).arg(size), QSize(size, size));
  return picture;
}

}  // namespace

QIcon PictureStyle::standardIcon(StandardPixmap picture, const QStyleOption* option,
                                 const QWidget* widget) const {
  for (const OwnPicture& own : kOwnPictures) {
    if (own.standard != picture) continue;
    auto known = read_.find(picture);
    if (known == read_.end()) known = read_.insert(picture, ReadPicture(own.name));
    return *known;
  }
  return QProxyStyle::standardIcon(picture, option, widget);
}

void UseOwnPictures() {
  RegisterPictures();
  QApplication::setStyle(new PictureStyle);
}

}  // namespace ui
