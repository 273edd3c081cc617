// On a real X server, with the fonts a user has: no caption of any control of the main window
// or of its dialogs is cut off in English or Dutch, whose texts run longer than the German ones.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <optional>

#include "app/Haupt.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "support/X11.h"
#include "ui/Dialogs.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteBytes;

// The caption as drawn: accelerator marks take no room.
QString Drawn(QString text) {
  text.replace("&&", QChar(0x1));
  text.remove('&');
  text.replace(QChar(0x1), '&');
  return text;
}

// The room a caption takes inside a control: its text one line high, and what stands beside it.
QSize TextSize(const QWidget& control, const QString& caption, int beside) {
  const QFontMetrics metrics = control.fontMetrics();
  return QSize(metrics.horizontalAdvance(Drawn(caption)) + beside, metrics.height());
}

// What a control needs to show its caption whole; nothing for a control without a caption.
std::optional<QSize> Needed(QWidget& control) {
  control.ensurePolished();
  QStyle* style = control.style();
  if (auto* label = qobject_cast<QLabel*>(&control)) {
    if (label->text().isEmpty() || label->wordWrap()) return std::nullopt;
    return TextSize(control, label->text(), 2 * label->frameWidth() + 2 * label->margin());
  }
  if (auto* box = qobject_cast<QCheckBox*>(&control)) {
    if (box->text().isEmpty()) return std::nullopt;
    return TextSize(control, box->text(),
                    style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box));
  }
  if (auto* radio = qobject_cast<QRadioButton*>(&control)) {
    if (radio->text().isEmpty()) return std::nullopt;
    return TextSize(control, radio->text(),
                    style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                        style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio));
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
    if (button->text().isEmpty()) return std::nullopt;
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return TextSize(control, button->text(), icon + 2 * frame);
  }
  if (auto* group = qobject_cast<QGroupBox*>(&control)) {
    if (group->title().isEmpty()) return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The title keeps the same distance to the right edge as to the left.
    return TextSize(control, group->title(), 2 * title.left());
  }
  return std::nullopt;
}

QString CaptionOf(QWidget& control) {
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(&control)) return group->title();
  return control.objectName();
}

// Every control of the window whose caption does not fit, with what it needs.
QStringList CutOff(QWidget& window) {
  QStringList cut;
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (control->isHidden() || control->window() != &window) continue;
    const std::optional<QSize> needed = Needed(*control);
    if (!needed) continue;
    if (needed->width() > control->width() || needed->height() > control->height()) {
      cut << QString("%1 \"%2\": needs %3 x %4, has %5 x %6")
                 .arg(control->objectName(), CaptionOf(*control))
                 .arg(needed->width())
                 .arg(needed->height())
                 .arg(control->width())
                 .arg(control->height());
    }
  }
  return cut;
}

class CaptionFit : public testing::TestWithParam<int> {};

TEST_P(CaptionFit, EveryCaptionFitsItsControl) {
  if (!testsupport::X11Available()) GTEST_SKIP() << "no X server";
  TempDir program;
  WriteBytes(program / "Morvalen.ini",
             "[Optionen]\nSprachwahl=0\nSprache=" + std::to_string(GetParam()) + "\n");
  auto form = testsupport::StartMainWindow(program);
  ui::CreateDialogs(*form);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* chooser = form->findChild<ui::TVAuswahlF*>("VAuswahlF");
  chooser->Purpose = 1;

  // Each tab's controls are laid out once their tab is shown.
  auto* tabs = form->findChild<QTabWidget*>("PageControl_Haupt1");
  QStringList cut;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    for (QLayout* layout : form->findChildren<QLayout*>()) layout->activate();
    cut << CutOff(*form);
  }
  cut.removeDuplicates();
  EXPECT_EQ(cut, QStringList()) << "main window";

  // In English the six tab captions stand side by side. The Dutch ones need the whole bar for
  // their letters alone, so there the bar scrolls, and each caption must still be whole.
  QTabBar* bar = tabs->tabBar();
  if (GetParam() == 20000) {
    EXPECT_TRUE(bar->usesScrollButtons());
    EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
    for (int tab = 0; tab < bar->count(); ++tab)
      EXPECT_GE(bar->tabRect(tab).width(),
                bar->fontMetrics().horizontalAdvance(Drawn(bar->tabText(tab))))
          << bar->tabText(tab).toStdString();
  } else {
    EXPECT_LE(bar->sizeHint().width(), tabs->width());
  }

  int checked = 0;
  for (QWidget* control : form->findChildren<QWidget*>())
    if (Needed(*control)) ++checked;
  for (QWidget* dialog : {static_cast<QWidget*>(chooser), form->findChild<QWidget*>("OptionenF"),
                          form->findChild<QWidget*>("SpracheF")}) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << dialog->objectName().toStdString();
    EXPECT_EQ(CutOff(*dialog), QStringList()) << dialog->objectName().toStdString();
    for (QWidget* control : dialog->findChildren<QWidget*>())
      if (Needed(*control)) ++checked;
    dialog->hide();
  }
  // The check looked at the captions, not at an empty window.
  EXPECT_GT(checked, 60);
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptionFit, testing::Values(10000, 20000),
                         [](const auto& info) {
                           return std::string(info.param == 10000 ? "English" : "Dutch");
                         });

}  // namespace
