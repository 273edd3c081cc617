// The program's three small dialogs: created once after the main window, hidden between uses,
// and alive until the program ends. Each fills its controls and texts when it is shown.
#pragma once

#include <QDialog>

namespace ui {

// The folder chooser: picks a target or start folder.
class TVAuswahlF : public QDialog {
 public:
  explicit TVAuswahlF(QWidget* owner);
};

// The options dialog: start folder and name of the move log.
class TOptionenF : public QDialog {
 public:
  explicit TOptionenF(QWidget* owner);
};

// The language dialog.
class TSpracheF : public QDialog {
 public:
  explicit TSpracheF(QWidget* owner);
};

}  // namespace ui
