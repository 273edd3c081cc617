// A background that runs from one colour at the top to another at the bottom (black to blue unless
// told otherwise) and always fills its parent.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

class TGradientFill : public QWidget {
  Q_OBJECT
 public:
  // Placed behind every other child of `parent`; mouse events pass through to the parent.
  explicit TGradientFill(QWidget* parent, QColor top = Qt::black, QColor bottom = Qt::blue);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor top_;
  QColor bottom_;
};

}  // namespace ui
