// The fourth tab "Sonstiges": removing the empty folders below the folder shown.
#pragma once

#include <QObject>

class QPushButton;

namespace app {
class TFormHaupt;
}

namespace folders {

class FoldersTab : public QObject {
  Q_OBJECT
 public:
  explicit FoldersTab(app::TFormHaupt& form);
  void ApplyLanguage();
  void BitBtn_Sonst01Click();

 private:
  app::TFormHaupt& form_;
  QPushButton* bitBtnSonst01_ = nullptr;
};

}  // namespace folders
