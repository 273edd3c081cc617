/*
 * Serves the application's standard icons from pixels compiled into the program. PictureStyle
 * looks the standard picture up in a table of names, gathers the pixels carried under that name
 * into one icon and keeps it for the next call. A standard picture outside the table goes to the
 * base style. OwnPictures gives the same pixels as plain images of one size.
 */
#include "ui/Pictures.h"

#include <QApplication>
#include <QPixmap>
#include <cstring>

#include "ui/PicturePixels.h"

namespace ui {
namespace {

struct OwnPicture {
  QStyle::StandardPixmap standard;
  const char* name;  // drawn in resources/pictures/NAME.svg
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

// The image shares the compiled-in pixels; nothing is decoded.
QImage ImageOf(const PicturePixels& picture) {
  // The image does not own the pixels, so they must outlive it. The const pointer makes it
  // read-only: a write detaches it into a copy. A row of a 32-pixel picture takes 32 * 4 = 128
  // bytes.
  return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.size, picture.size,
                picture.size * static_cast<qsizetype>(sizeof(std::uint32_t)),
                QImage::Format_ARGB32_Premultiplied);
}

// Sizes of one name go into the same icon, from which Qt picks the one that suits. A name without
// pixels gives a null icon.
QIcon IconOf(const char* name) {
  QIcon icon;
  for (std::size_t i = 0; i < kPicturePixelsCount; ++i) {
    if (std::strcmp(kPicturePixels[i].name, name) == 0)
      icon.addPixmap(QPixmap::fromImage(ImageOf(kPicturePixels[i])));
  }
  return icon;
}

}  // namespace

QIcon PictureStyle::standardIcon(StandardPixmap picture, const QStyleOption* option,
                                 const QWidget* widget) const {
  for (const OwnPicture& own : kOwnPictures) {
    if (own.standard != picture) continue;
    auto known = made_.find(picture);
    // The key is the standard picture, not the name, so two entries sharing "check" each get their
    // own icon. A null icon is kept as well and does not fall back to the base style.
    if (known == made_.end()) known = made_.insert(picture, IconOf(own.name));
    return *known;
  }
  return QProxyStyle::standardIcon(picture, option, widget);
}

void UseOwnPictures() { QApplication::setStyle(new PictureStyle); }

std::vector<QImage> OwnPictures(int size) {
  std::vector<QImage> pictures;
  for (std::size_t i = 0; i < kPicturePixelsCount; ++i)
    if (kPicturePixels[i].size == size) pictures.push_back(ImageOf(kPicturePixels[i]));
  return pictures;
}

}  // namespace ui
