// The tab "Ähnliche Bilder": the level of likeness, the folder tree or the selected files, the
// search, which runs off the window thread while the window stays usable, and its progress panel.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "similar/SimilarSearch.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace app {
class TFormHaupt;
}

namespace similar {

class SimilarTab : public QObject {
  Q_OBJECT
 public:
  // Builds the tab and its panel on tab `index` of the main window, with the level and the
  // recursive choice the settings file keeps.
  SimilarTab(app::TFormHaupt& form, int index);

  void ApplyLanguage();
  void BitBtn_Sim01Click();  // the search
  void BitBtn_Sim02Click();  // Abort

  // What the last search found; empty before the first and after a cancelled one.
  const SimilarResult& Result() const { return result_; }
  // The caption and hint of "Ergebnis anzeigen" for the page shown or hidden.
  void ShowResultToggle();

 signals:
  // A search ended and Result() holds what it found.
  void SearchEnded();

 private:
  LevelName ChosenLevel() const;
  void BuildTab(QWidget* tab);
  void BuildPanel(QWidget* column);
  void KeepChoices();
  // Runs the search on a thread of its own and lets the window handle its events meanwhile:
  // repaint, the counters, Abort. Returns when the search has ended.
  SimilarResult RunOffTheWindowThread(std::vector<std::string> workList, const Level& level,
                                      std::string& error);
  void ShowProgress(int files, int done);

  app::TFormHaupt& form_;
  SimilarResult result_;
  QPushButton* bitBtnSim01_ = nullptr;
  QPushButton* bitBtnSim03_ = nullptr;
  QGroupBox* radioGroupSim01_ = nullptr;
  std::vector<QRadioButton*> levelItems_;
  QCheckBox* checkBoxSim01_ = nullptr;
  QLabel* labelSim01_ = nullptr;
  QLabel* labelSim02_ = nullptr;
  QLabel* labelSim03_ = nullptr;
  QLabel* labelSim04_ = nullptr;
  QLabel* labelSim05_ = nullptr;
  QLabel* labelSim06_ = nullptr;
  QProgressBar* progressBarSim01_ = nullptr;
  QPushButton* bitBtnSim02_ = nullptr;
};

}  // namespace similar
