// The first tab "Defekte Dateien suchen" with its progress panel, the run and the undo.
#pragma once

#include <QObject>
#include <string>

#include "defects/DefectSearch.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace app {
class TFormHaupt;
}

namespace defects {

class DefectsTab : public QObject {
  Q_OBJECT
 public:
  explicit DefectsTab(app::TFormHaupt& form);

  void ApplyLanguage();
  // The target folder field shows DefectTargetDir.
  void ShowTargetDir();

  void BitBtn_DDS01Click();
  void HMenu_RVClick();
  void Edit_DDS01MouseMove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTab();
  void BuildPanel();
  void ShowProgress(int tested, int defective);
  // The thorough check's box, ticked as the settings file says; each change is written back.
  void BuildThoroughCheck(QWidget* tab);
  void SaveThoroughCheck(bool thorough);
  // Before a run's first move: the undo is offered, also to the next start should the run
  // never end. Returns the settings file's error text, else the empty string.
  std::string OfferUndo();
  // Shows and records how the run ended: the undo, the closing message or the errors.
  void EndRun(const DefectRunResult& result, DefectMode mode, const std::string& settingsError);
  // The catalogue text, then the move log's error.
  void ShowLogError(int textId, const std::string& error);

  app::TFormHaupt& form_;
  QPushButton* bitBtnDDS01_ = nullptr;
  QPushButton* bitBtnDDS03_ = nullptr;
  QGroupBox* radioGroupDDS01_ = nullptr;
  QRadioButton* copyItem_ = nullptr;
  QRadioButton* moveItem_ = nullptr;
  QLabel* labelDDS08_ = nullptr;
  QLineEdit* editDDS01_ = nullptr;
  QCheckBox* checkBoxDDS01_ = nullptr;
  QCheckBox* checkBoxDDS02_ = nullptr;
  QLabel* labelDDS01_ = nullptr;
  QLabel* labelDDS02_ = nullptr;
  QLabel* labelDDS03_ = nullptr;
  QLabel* labelDDS04_ = nullptr;
  QLabel* labelDDS05_ = nullptr;
  QLabel* labelDDS06_ = nullptr;
  QLabel* labelDDS07_ = nullptr;
  QProgressBar* progressBarDDS01_ = nullptr;
  QPushButton* bitBtnDDS02_ = nullptr;
};

}  // namespace defects
