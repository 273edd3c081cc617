// The program's own pictures on its buttons, menus, message dialogs and folder views, compiled
// into it as pixels (ui/PicturePixels.h). Every control takes its picture from the application's
// style as a standard picture; the style set here answers with the program's own, so that no
// start reads the icon theme, whose lookups cost thousands of failed file tests while its cache
// is out of date, nor a picture file: reading one would make Qt look for its image-format plugins
// and load every one of them.
#pragma once

#include <QHash>
#include <QImage>
#include <QProxyStyle>
#include <vector>

namespace ui {

class PictureStyle : public QProxyStyle {
 public:
  // The program's picture for the standard pictures it shows; the base style's for any other.
  QIcon standardIcon(StandardPixmap picture, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  // Each icon is made once and then shared.
  mutable QHash<int, QIcon> made_;
};

// Makes PictureStyle, over the style Qt would have chosen, the application's style. Before the
// first window is built.
void UseOwnPictures();

// Every picture the program carries at `size` pixels (16 or 32).
std::vector<QImage> OwnPictures(int size);

}  // namespace ui
