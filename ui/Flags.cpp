/*
 * Draws a small flag into a transparent pixmap of the requested size. FlagPicture picks the flag's
 * proportions, FlagArea turns them into a centred rectangle, and a painting function fills that
 * rectangle in fractions of its height and width, so the drawing scales with the picture. Later
 * shapes cover earlier ones, so the order of the painting calls matters.
 */
#include "ui/Flags.h"

#include <QPainter>

namespace ui {
namespace {

// Flags are wider than high; the picture keeps the flag's shape and centres it.
QRectF FlagArea(QSize size, double heightToWidth) {
  const double width = size.width();
  const double height = width * heightToWidth;
  // For 32 by 32 and a ratio of 3/5 the height is 19.2 and the top 6.4, which leaves equal
  // transparent bands above and below.
  return QRectF(0, (size.height() - height) / 2, width, height);
}

void PaintStripes(QPainter& painter, const QRectF& area, std::initializer_list<QColor> colours) {
  // The stripes share the height equally, so the list must not be empty.
  const double stripe = area.height() / static_cast<double>(colours.size());
  double top = area.top();
  for (const QColor& colour : colours) {
    painter.fillRect(QRectF(area.left(), top, area.width(), stripe), colour);
    top += stripe;
  }
}

void PaintBritish(QPainter& painter, const QRectF& area) {
  const QColor blue(1, 33, 105);
  const QColor red(200, 16, 46);
  painter.fillRect(area, blue);
  painter.save();
  // The thick diagonals would otherwise stick out past the corners; restore() lifts the clip
  // again.
  painter.setClipRect(area);
  // All widths count in thirtieths of the height; at a height of 16 one unit is about 0.53 pixels.
  const double unit = area.height() / 30.0;
  painter.setPen(QPen(Qt::white, 6 * unit));
  painter.drawLine(area.topLeft(), area.bottomRight());
  painter.drawLine(area.bottomLeft(), area.topRight());
  painter.setPen(QPen(red, 2 * unit));
  painter.drawLine(area.topLeft(), area.bottomRight());
  painter.drawLine(area.bottomLeft(), area.topRight());
  const QPointF centre = area.center();
  // The white bars are 10 units wide and the red ones over them 6, which leaves a white edge of 2
  // units on either side. Both cover the diagonals.
  painter.fillRect(QRectF(area.left(), centre.y() - 5 * unit, area.width(), 10 * unit), Qt::white);
  painter.fillRect(QRectF(centre.x() - 5 * unit, area.top(), 10 * unit, area.height()), Qt::white);
  painter.fillRect(QRectF(area.left(), centre.y() - 3 * unit, area.width(), 6 * unit), red);
  painter.fillRect(QRectF(centre.x() - 3 * unit, area.top(), 6 * unit, area.height()), red);
  painter.restore();
}

void PaintAmerican(QPainter& painter, const QRectF& area) {
  const QColor red(178, 34, 52);
  const double stripe = area.height() / 13.0;
  for (int i = 0; i < 13; ++i) {
    // Even stripes are red, so the first and the last are red: seven red and six white.
    painter.fillRect(QRectF(area.left(), area.top() + i * stripe, area.width(), stripe),
                     i % 2 == 0 ? red : QColor(Qt::white));
  }
  const QRectF canton(area.left(), area.top(), area.width() * 0.4, stripe * 7);
  painter.fillRect(canton, QColor(60, 59, 110));
  // At this size the stars are dots in the canton's grid.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // The canton is seven stripes high, so this radius is half a stripe. The added 0.5 below puts
  // each dot in the middle of its grid cell.
  const double dot = canton.height() / 14.0;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 6; ++column) {
      painter.drawEllipse(QPointF(canton.left() + canton.width() * (column + 0.5) / 6.0,
                                  canton.top() + canton.height() * (row + 0.5) / 5.0),
                          dot, dot);
    }
  }
}

}  // namespace

QPixmap FlagPicture(Flag flag, QSize size) {
  QPixmap picture(size);
  // A new pixmap has undefined content, and the bands outside the flag are never painted, so it is
  // cleared first.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (flag) {
    case Flag::German:
      PaintStripes(painter, FlagArea(size, 3.0 / 5.0),
                   {QColor(Qt::black), QColor(221, 0, 0), QColor(255, 206, 0)});
      break;
    case Flag::British:
      PaintBritish(painter, FlagArea(size, 1.0 / 2.0));
      break;
    case Flag::American:
      PaintAmerican(painter, FlagArea(size, 10.0 / 19.0));
      break;
    case Flag::Dutch:
      PaintStripes(painter, FlagArea(size, 2.0 / 3.0),
                   {QColor(174, 28, 40), QColor(Qt::white), QColor(33, 70, 139)});
      break;
  }
  return picture;
}

}  // namespace ui
