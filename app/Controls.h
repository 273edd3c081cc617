// Small builders for the controls the tabs and progress panels share, placed at their design
// positions and named for the tests and the busy state.
#pragma once

#include <QRect>
#include <QString>

class QAbstractItemView;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace app {

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& box);
QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& box);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QRect& box);
QLineEdit* MakeFolderField(QWidget* parent, const char* name, const QRect& box);
// The folder picture beside a folder field; a click opens the folder chooser.
QToolButton* MakeFolderPicture(QWidget* parent, const char* name, const QRect& box);
QFrame* MakeVerticalLine(QWidget* parent, int x);
// A right click into `list` opens `menu` where it was clicked.
void PopUpOnRightClick(QAbstractItemView* list, QMenu* menu);

struct RadioGroup {
  QGroupBox* group;
  QRadioButton* item0;
  QRadioButton* item1;
};
// A group of two radio buttons; item 0 chosen.
RadioGroup MakeRadioGroup(QWidget* parent, const char* name, const QRect& box);

// The right part of the first two tabs, beyond the line at x 290: what to do with the files,
// the target folder with its picture, and the check box for taking the whole folder tree.
struct JobOptionNames {
  const char* radioGroup;
  const char* targetLabel;
  const char* picture;
  const char* targetField;
  const char* recursive;
};
struct JobOptions {
  RadioGroup choice;
  QLabel* targetLabel;
  QToolButton* picture;
  QLineEdit* targetField;
  QCheckBox* recursive;
};
JobOptions MakeJobOptions(QWidget* tab, const JobOptionNames& names);

// The bold title at the top of a progress panel.
QLabel* MakeTitleLabel(QWidget* panel, const char* name);

// A progress panel filling its column page, with a lowered inner border.
QFrame* MakeProgressPanel(QWidget* columnPage, const char* name);
QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QRect& box);
// The Abort button of a progress panel: 150 × 30 at 25, 145.
QPushButton* MakeAbortButton(QWidget* panel, const char* name);

// Value labels show decimal numbers.
void ShowNumber(QLabel* label, long long value);

}  // namespace app
