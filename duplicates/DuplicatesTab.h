// The third tab "Duplikate suchen", its progress panel and the result list of the search.
#pragma once

#include <QObject>

class QLabel;
class QListWidget;
class QPushButton;

namespace app {
class TFormHaupt;
}

namespace duplicates {

class DuplicatesTab : public QObject {
  Q_OBJECT
 public:
  explicit DuplicatesTab(app::TFormHaupt& form);

  void ApplyLanguage();
  void BitBtn_Dup03Click();
  void BitBtn_Dup05Click();

 private:
  void BuildTab();
  void BuildPanel();

  app::TFormHaupt& form_;
  QPushButton* bitBtnDup03_ = nullptr;
  QPushButton* bitBtnDup04_ = nullptr;
  QLabel* labelDup01_ = nullptr;
  QLabel* labelDup02_ = nullptr;
  QLabel* labelDup03_ = nullptr;
  QLabel* labelDup04_ = nullptr;
  QLabel* labelDup05_ = nullptr;
  QLabel* labelDup06_ = nullptr;
  QPushButton* bitBtnDup05_ = nullptr;
  QListWidget* listBoxDup02_ = nullptr;
};

}  // namespace duplicates
