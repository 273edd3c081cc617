/*
 * Creates Qt controls at fixed pixel positions, each a child of the widget passed in, which
 * therefore deletes it. Most go through Place, which sets the object name and the box; larger
 * builders such as MakeJobOptions are put together from the simpler ones. The builders set no
 * captions, and apart from the context menu they connect no signals, so both are left to the
 * caller.
 */
#include "app/Controls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

// Returns the pointer in its own type, so a builder can create, place and go on configuring a
// control without a cast.
template <typename Control>
Control* Place(Control* control, const char* name, const QRect& box) {
  control->setObjectName(name);
  control->setGeometry(box);
  return control;
}

}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& box) {
  return Place(new QLabel(parent), name, box);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& box) {
  return Place(new QPushButton(parent), name, box);
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QRect& box) {
  return Place(new QCheckBox(parent), name, box);
}

QLineEdit* MakeFolderField(QWidget* parent, const char* name, const QRect& box) {
  auto* field = Place(new QLineEdit(parent), name, box);
  field->setReadOnly(true);
  // Move events then arrive even while no mouse button is held.
  field->setMouseTracking(true);
  return field;
}

QToolButton* MakeFolderPicture(QWidget* parent, const char* name, const QRect& box) {
  auto* picture = Place(new QToolButton(parent), name, box);
  picture->setAutoRaise(true);
  picture->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
  // Leaves two pixels free on each side: a 32 × 32 box gets a 28 × 28 icon.
  picture->setIconSize(box.size() - QSize(4, 4));
  return picture;
}

QFrame* MakeVerticalLine(QWidget* parent, int x) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  // The frame is three pixels wide with `x` in its middle: 290 covers columns 289 to 291.
  line->setGeometry(x - 1, 4, 3, 152);
  return line;
}

// Item views report the click in viewport coordinates, hence the mapping through viewport(). With
// `menu` as context object, the connection ends when the menu is destroyed.
void PopUpOnRightClick(QAbstractItemView* list, QMenu* menu) {
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(
      list, &QWidget::customContextMenuRequested, menu,
      [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
}

RadioGroup MakeRadioGroup(QWidget* parent, const char* name, const QRect& box) {
  RadioGroup radio{Place(new QGroupBox(parent), name, box), nullptr, nullptr};
  auto* layout = new QVBoxLayout(radio.group);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->setSpacing(2);
  radio.item0 = new QRadioButton(radio.group);
  // The buttons' names derive from the group's: "RadioGroup_DV01" gives "RadioGroup_DV01_Item0".
  radio.item0->setObjectName(QString(name) + "_Item0");
  radio.item1 = new QRadioButton(radio.group);
  radio.item1->setObjectName(QString(name) + "_Item1");
  layout->addWidget(radio.item0);
  layout->addWidget(radio.item1);
  radio.item0->setChecked(true);
  return radio;
}

JobOptions MakeJobOptions(QWidget* tab, const JobOptionNames& names) {
  MakeVerticalLine(tab, 290);
  // Braces evaluate from left to right, so the controls are created, and by default take the Tab
  // key's focus, in this order.
  return {MakeRadioGroup(tab, names.radioGroup, QRect(300, 5, 200, 58)),
          MakeLabel(tab, names.targetLabel, QRect(343, 66, 156, 16)),
          MakeFolderPicture(tab, names.picture, QRect(300, 70, 32, 32)),
          MakeFolderField(tab, names.targetField, QRect(343, 82, 156, 21)),
          // Wider than the design's 195 pixels, so the caption fits in today's fonts.
          MakeCheckBox(tab, names.recursive, QRect(300, 120, 205, 17))};
}

QLabel* MakeTitleLabel(QWidget* panel, const char* name) {
  QLabel* title = MakeLabel(panel, name, QRect(10, 8, 180, 16));
  // font() hands out a copy, so the bold version has to be set again; its size and face stay the
  // label's own.
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  return title;
}

QFrame* MakeProgressPanel(QWidget* columnPage, const char* name) {
  auto* panel = Place(new QFrame(columnPage), name, QRect(0, 0, 200, 189));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return panel;
}

QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QRect& box) {
  auto* bar = Place(new QProgressBar(parent), name, box);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

QPushButton* MakeAbortButton(QWidget* panel, const char* name) {
  auto* button = MakeButton(panel, name, QRect(25, 145, 150, 30));
  button->setIcon(panel->style()->standardIcon(QStyle::SP_DialogCancelButton));
  return button;
}

// Plain digits without group separators: 1234567 shows as "1234567".
void ShowNumber(QLabel* label, long long value) { label->setText(QString::number(value)); }

}  // namespace app
