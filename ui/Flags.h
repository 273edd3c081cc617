// The flags of the language dialog, painted by the program itself at any size.
#pragma once

#include <QPixmap>
#include <QSize>

namespace ui {

enum class Flag { German, British, American, Dutch };

QPixmap FlagPicture(Flag flag, QSize size);

}  // namespace ui
