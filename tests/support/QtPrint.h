// Lets GoogleTest print Qt strings readably in its failure messages.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>

// GoogleTest finds these overloads by argument-dependent lookup, so they must stand in the
// namespace of Qt's types, the global one.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  // The blank before each text keeps neighbours apart; an empty list prints as { }.
  for (const QString& text : texts) *out << " \"" << text.toStdString() << '"';
  *out << " }";
}

inline void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << " x " << size.height();
}

inline void PrintTo(const QRect& box, std::ostream* out) {
  *out << box.width() << " x " << box.height() << " at " << box.x() << ", " << box.y();
}
