// The program's own pictures on its buttons, menus, message dialogs and folder views, compiled
// into it (resources/pictures). Every control takes its picture from the application's style as
// a standard picture; the style set here answers with the program's own, so that no start reads
// the icon theme, whose lookups cost thousands of failed file tests while its cache is out of
// date.
#pragma once

#include <QHash>
#include <QProxyStyle>

namespace ui {

class PictureStyle : public QProxyStyle {
 public:
  // The program's picture for the standard pictures it shows; the base style's for any other.
  QIcon standardIcon(StandardPixmap picture, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  // Each picture is read once and then shared.
  mutable QHash<int, QIcon> read_;
};

// Makes PictureStyle, over the style Qt would have chosen, the application's style. Before the
// first window is built.
void UseOwnPictures();

}  // namespace ui
