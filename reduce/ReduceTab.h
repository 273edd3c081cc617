// The second tab "Dateien verkleinern" with its progress panel and the size-reduction run.
#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>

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
namespace reduce {

// Holds a reference to the main form, which must outlive it. The control pointers are set once, by
// BuildTab and BuildPanel in the constructor, and nothing here deletes them.
class ReduceTab : public QObject {
  Q_OBJECT
 public:
  explicit ReduceTab(app::TFormHaupt& form);

  // The constructor does not call this: the captions, the hints and the stored tick of the
  // re-encode box are set only when a caller does.
  void ApplyLanguage();
  void BitBtn_DV01Click();
  void Edit_DV01MouseMove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTab();
  void BuildPanel();
  bool ConfirmWarning();
  void ShowProgress(std::int64_t bytesSaved, int done);
  void KeepOptimiseChoice(bool ticked);
  void ShowNotOptimised(const QStringList& lines);

  app::TFormHaupt& form_;
  QCheckBox* checkBoxDV01_ = nullptr;
  // This box and the next two choose the cuts, handed to the run in this order.
  QCheckBox* checkBoxDV02_ = nullptr;
  QCheckBox* checkBoxDV03_ = nullptr;
  QCheckBox* checkBoxDV04_ = nullptr;
  QCheckBox* checkBoxDV05_ = nullptr;  // the lossless re-encode of the picture data
  QGroupBox* radioGroupDV01_ = nullptr;
  QRadioButton* originalsItem_ = nullptr;
  QRadioButton* copiesItem_ = nullptr;
  QLabel* labelDV01_ = nullptr;
  QLineEdit* editDV01_ = nullptr;
  QPushButton* bitBtnDV01_ = nullptr;
  QLabel* labelDV02_ = nullptr;
  // Shows the bytes saved; labelDV06_ shows the number of files in the run and labelDV08_ those
  // done.
  QLabel* labelDV03_ = nullptr;
  QLabel* labelDV04_ = nullptr;
  QLabel* labelDV05_ = nullptr;
  QLabel* labelDV06_ = nullptr;
  QLabel* labelDV07_ = nullptr;
  QLabel* labelDV08_ = nullptr;
  QProgressBar* progressBarDV01_ = nullptr;
  QPushButton* bitBtnDV02_ = nullptr;
};

}  // namespace reduce
