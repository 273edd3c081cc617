// The program's three small dialogs: created once after the main window, hidden between uses,
// and alive until the program ends. Each fetches its texts in the current language whenever it
// is shown.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace app {
class TDirectoryListBox;
class TDriveComboBox;
class TFormHaupt;
}  // namespace app

namespace ui {

// The folder chooser. It does not hand its answer back: on OK it writes the tree's current
// folder into the field that Purpose names (1 Edit_DDS01, 2 Edit_DV01, 3 OptEdit1).
class TVAuswahlF : public QDialog {
  Q_OBJECT
 public:
  explicit TVAuswahlF(app::TFormHaupt& form);

  std::int32_t Purpose = 0;

  // False, with the tree left as it was, when the folder cannot be shown.
  bool SetFolder(const std::string& folder);
  // For the main window's fields.
  void ShowModal();
  // For the options dialog, which stays usable beside it.
  void ShowBeside(QWidget* dialog);

  void FormShow();
  void BitBtn1Click();
  void BitBtn2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TFormHaupt& form_;
  app::TDirectoryListBox* directoryListBox1_;
  app::TDriveComboBox* driveComboBox1_;
  QPushButton* bitBtn1_;
  QPushButton* bitBtn2_;
};

// The options dialog: start folder and name of the move log.
class TOptionenF : public QDialog {
  Q_OBJECT
 public:
  TOptionenF(app::TFormHaupt& form, TVAuswahlF& chooser);

  void FormShow();
  void OptSpeedButton1Click();
  void OptBitBtn1Click();
  void OptBitBtn2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The move log goes with its name, so that the undo of the last run still finds it. Returns
  // the name to keep: the new one, or the old one when the log cannot take the new name.
  std::string RenameMoveLog(const std::string& name);

  app::TFormHaupt& form_;
  TVAuswahlF& chooser_;
  QLabel* optLabel1_;
  QLineEdit* optEdit1_;
  QToolButton* optSpeedButton1_;
  QLabel* optLabel3_;
  QLineEdit* optEdit3_;
  QPushButton* optBitBtn1_;
  QPushButton* optBitBtn2_;
};

// The language dialog: the language of every text, and whether it is offered at each start.
class TSpracheF : public QDialog {
  Q_OBJECT
 public:
  explicit TSpracheF(app::TFormHaupt& form);

  void FormShow();
  void BitBtn1Click();
  void BitBtn2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TFormHaupt& form_;
  QGroupBox* radioGroup1_;
  QRadioButton* items_[3];
  QCheckBox* checkBox1_;
  QPushButton* bitBtn1_;
  QPushButton* bitBtn2_;
};

// Creates the three dialogs, in the order chooser, options, language, as children of the main
// window.
void CreateDialogs(app::TFormHaupt& form);

// Before the main window is first shown: the language dialog, modally, when the settings ask
// for it.
void OfferLanguageAtStart(app::TFormHaupt& form);

}  // namespace ui
