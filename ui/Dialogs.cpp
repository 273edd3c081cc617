#include "ui/Dialogs.h"

namespace ui {

TVAuswahlF::TVAuswahlF(QWidget* owner) : QDialog(owner) {
  setObjectName("VAuswahlF");
  setFixedSize(266, 265);
}

TOptionenF::TOptionenF(QWidget* owner) : QDialog(owner) {
  setObjectName("OptionenF");
  resize(275, 221);
}

TSpracheF::TSpracheF(QWidget* owner) : QDialog(owner) {
  setObjectName("SpracheF");
  setFixedSize(266, 243);
}

}  // namespace ui
