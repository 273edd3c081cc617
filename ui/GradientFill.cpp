/*
 * Paints a vertical gradient and follows the parent's size by filtering the parent's events.
 */
#include "ui/GradientFill.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace ui {

TGradientFill::TGradientFill(QWidget* parent, QColor top, QColor bottom)
    : QWidget(parent), top_(top), bottom_(bottom) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Tells Qt that paintEvent covers every pixel, so the background is not erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(parent->rect());
  lower();
  parent->installEventFilter(this);
}

bool TGradientFill::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  // The parent still gets its resize event, as the filter does not consume it.
  return QWidget::eventFilter(watched, event);
}

void TGradientFill::paintEvent(QPaintEvent*) {
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, top_);
  gradient.setColorAt(1, bottom_);
  QPainter(this).fillRect(rect(), gradient);
}

}  // namespace ui
