// A background that runs from black at the top to blue at the bottom and always fills its parent.
#pragma once

#include <QWidget>

namespace ui {

class TGradientFill : public QWidget {
  Q_OBJECT
 public:
  // Placed behind every other child of `parent`; mouse events pass through to the parent.
  explicit TGradientFill(QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
