// The program's three small dialogs: created once, after the main window's first frame or when
// the language dialog is offered before it, hidden between uses, and alive until the program
// ends. Each fetches its texts in the current language whenever it is shown.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace app {
class IniFile;
struct ProgramState;
}  // namespace app

namespace ui {

class TDirectoryListBox;
class TDriveComboBox;

// What the dialogs need of the window that owns them: the window itself, as their parent and for
// the fields the chooser writes into, its texts, the program-wide state, the error box, and the
// language applied anew.
class DialogOwner {
 public:
  virtual QWidget* Window() = 0;
  virtual QString LoadText(int id) const = 0;
  virtual app::ProgramState& State() = 0;
  virtual void ShowError(const QString& text) = 0;
  virtual void ApplyLanguage() = 0;

 protected:
  ~DialogOwner() = default;
};

// Writes settings the user confirmed; a file that cannot be written is reported, and the values
// stay in effect in memory.
void WriteSettings(DialogOwner& owner, const std::function<void(app::IniFile&)>& writes);

// The folder chooser. It does not hand its answer back: on OK it writes the tree's current
// folder into the field that Purpose names (1 Edit_DDS01, 2 Edit_DV01, 3 OptEdit1).
class TVAuswahlF : public QDialog {
  Q_OBJECT
 public:
  explicit TVAuswahlF(DialogOwner& owner);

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
  DialogOwner& owner_;
  ui::TDirectoryListBox* directoryListBox1_;
  ui::TDriveComboBox* driveComboBox1_;
  QPushButton* bitBtn1_;
  QPushButton* bitBtn2_;
};

// The options dialog: start folder and name of the move log.
class TOptionenF : public QDialog {
  Q_OBJECT
 public:
  TOptionenF(DialogOwner& owner, TVAuswahlF& chooser);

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

  DialogOwner& owner_;
  TVAuswahlF& chooser_;
  QLabel* optLabel1_;
  QLineEdit* optEdit1_;
  QToolButton* optSpeedButton1_;
  QLabel* optLabel3_;
  QLineEdit* optEdit3_;
  QCheckBox* optCheckBox1_;  // the thorough level of the re-encode
  QPushButton* optBitBtn1_;
  QPushButton* optBitBtn2_;
};

// The language dialog: the language of every text, and whether it is offered at each start.
class TSpracheF : public QDialog {
  Q_OBJECT
 public:
  explicit TSpracheF(DialogOwner& owner);

  void FormShow();
  void BitBtn1Click();
  void BitBtn2Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  DialogOwner& owner_;
  QGroupBox* radioGroup1_;
  QRadioButton* items_[3];
  QCheckBox* checkBox1_;
  QPushButton* bitBtn1_;
  QPushButton* bitBtn2_;
};

// Creates the three dialogs, in the order chooser, options, language, as children of the main
// window, unless they are there already.
void CreateDialogs(DialogOwner& owner);

// Before the main window is first shown: the language dialog, modally, when the settings ask
// for it; the three dialogs are created then.
void OfferLanguageAtStart(DialogOwner& owner);

}  // namespace ui
