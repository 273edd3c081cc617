// The main window's frame as a user sees it on a real X server without a window manager: sizes,
// places, the size the program holds by itself, and the splitter.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <memory>

#include "app/Haupt.h"
#include "support/QtPrint.h"
#include "support/TempDir.h"
#include "support/Window.h"
#include "support/X11.h"
#include "ui/FolderView.h"

namespace {

using testsupport::Child;
using testsupport::TempDir;

constexpr int kDesignWidth = 722;
constexpr int kDesignHeightBelowMenu = 473;

// Another X client, as a user's tool or a window manager's resize would be: it asks the X server
// directly, past every size hint of the program.
class OtherXClient {
 public:
  OtherXClient() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~OtherXClient() { xcb_disconnect(connection_); }
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  void Resize(WId window, int width, int height) {
    const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(connection_, static_cast<xcb_window_t>(window),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(connection_);
  }

  // The size the X server gives the window now.
  QSize SizeOf(WId window) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(
        connection_, xcb_get_geometry(connection_, static_cast<xcb_drawable_t>(window)), nullptr);
    if (!reply) return {};
    const QSize size(reply->width, reply->height);
    free(reply);
    return size;
  }

 private:
  xcb_connection_t* connection_;
};

class ShownWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::X11Available()) GTEST_SKIP() << "no X server";
    form_ = testsupport::StartMainWindow(dir_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  int MenuHeight() const { return form_->menuBar()->height(); }
  QSize DesignSize() const { return {kDesignWidth, MenuHeight() + kDesignHeightBelowMenu}; }

  // The control's box in the client area below the menu bar.
  QRect BelowMenu(const char* name) const {
    const auto* control = Child<QWidget>(*form_, name);
    if (!control) return {};
    return {control->mapTo(form_.get(), QPoint(0, 0)) - QPoint(0, MenuHeight()), control->size()};
  }

  // Resizes the window from outside and waits until the program and the X server agree on
  // the expected size.
  void ResizeFromOutside(QSize size, QSize expected) {
    xclient_.Resize(form_->winId(), size.width(), size.height());
    const bool settled = QTest::qWaitFor(
        [&] { return form_->size() == expected && xclient_.SizeOf(form_->winId()) == expected; },
        5000);
    EXPECT_TRUE(settled) << "asked for " << testing::PrintToString(size) << ", expected "
                         << testing::PrintToString(expected) << ", window "
                         << testing::PrintToString(form_->size()) << ", X server "
                         << testing::PrintToString(xclient_.SizeOf(form_->winId()));
  }

  TempDir dir_;
  std::unique_ptr<app::TFormHaupt> form_;
  OtherXClient xclient_;
};

struct Place {
  const char* name;
  QRect box;
};

TEST_F(ShownWindow, OpensAtTheDesignSizeCentredWithEveryAreaInItsPlace) {
  EXPECT_EQ(form_->size(), DesignSize());
  EXPECT_EQ(xclient_.SizeOf(form_->winId()), DesignSize());
  const QRect screen = form_->screen()->availableGeometry();
  const QRect outer = form_->frameGeometry();
  EXPECT_LE(std::abs(outer.left() - screen.left() - (screen.right() - outer.right())), 1);
  EXPECT_LE(std::abs(outer.top() - screen.top() - (screen.bottom() - outer.bottom())), 1);

  const Place areas[] = {{"Bevel_Haupt01", {0, 0, 722, 2}},
                         {"Notebook_Haupt01", {0, 2, 722, 260}},
                         {"Bevel_Haupt02", {0, 262, 722, 3}},
                         {"Notebook_Haupt06", {0, 265, 200, 189}},
                         {"PageControl_Haupt1", {200, 265, 522, 189}},
                         {"StatusBar", {0, 454, 722, 19}},
                         {"DirectoryListBox1", {0, 2, 161, 241}},
                         {"DriveComboBox1", {0, 243, 161, 19}},
                         {"FileListBox1", {164, 2, 558, 260}},
                         {"Panel_DDS01", {0, 265, 200, 189}}};
  for (const auto& area : areas) EXPECT_EQ(BelowMenu(area.name), area.box) << area.name;
}

TEST_F(ShownWindow, EveryTabShowsItsBoxAndControlsWhole) {
  auto* tabs = Child<QTabWidget>(*form_, "PageControl_Haupt1");
  const Place controls[] = {
      {"BitBtn_DDS03", {10, 10, 270, 30}},   {"BitBtn_DDS01", {10, 120, 270, 30}},
      {"Image_DDS01", {300, 70, 32, 32}},    {"Edit_DDS01", {343, 82, 156, 21}},
      {"CheckBox_DV02", {25, 30, 250, 17}},  {"CheckBox_DV03", {25, 50, 250, 17}},
      {"CheckBox_DV04", {25, 70, 250, 17}},  {"BitBtn_DV01", {10, 120, 270, 30}},
      {"BitBtn_Dup03", {10, 10, 150, 30}},   {"BitBtn_Dup04", {10, 45, 150, 30}},
      {"BitBtn_Sonst01", {10, 10, 160, 30}}, {"Label_Info04", {10, 10, 200, 26}},
      {"Label_Info05", {10, 40, 200, 22}},   {"CheckBox_DV05", {25, 90, 250, 17}}};
  for (const auto& control : controls)
    EXPECT_EQ(Child<QWidget>(*form_, control.name)->geometry(), control.box) << control.name;
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    QWidget* box = form_->TabBox(tab);
    EXPECT_EQ(box->size(), QSize(510, 160)) << tab;
    // The user sees the whole box: it lies inside the tab's page, which lies inside the window.
    EXPECT_TRUE(tabs->currentWidget()->rect().contains(box->geometry())) << tab;
    const QRect page(tabs->currentWidget()->mapTo(form_.get(), QPoint(0, 0)),
                     tabs->currentWidget()->size());
    EXPECT_TRUE(form_->rect().contains(page)) << tab;
  }
  for (const char* abort : {"BitBtn_DDS02", "BitBtn_DV02", "BitBtn_Dup05"})
    EXPECT_EQ(Child<QWidget>(*form_, abort)->geometry(), QRect(25, 145, 150, 30)) << abort;
}

TEST_F(ShownWindow, HoldsTheDesignSizeAgainstAResizeFromOutside) {
  ResizeFromOutside({500, 300}, DesignSize());
  ResizeFromOutside({900, 300}, {900, DesignSize().height()});
  ResizeFromOutside({600, 700}, {kDesignWidth, 700});
  EXPECT_EQ(BelowMenu("Notebook_Haupt01"),
            QRect(0, 2, 722, 700 - MenuHeight() - (2 + 3 + 189 + 19)));
}

// The left edge, width and height the window's size gives a result page's control; 0 where the
// size leaves the value as it was.
struct Follow {
  int left;
  int width;
  int height;
};

// The page is shown first: a page lays out its controls when it is shown at the upper area's size.
void ExpectFollows(app::TFormHaupt& form, int page, const char* name, const Follow& want,
                   const QRect& before) {
  form.ShowUpperPage(page);
  QCoreApplication::processEvents();
  const QRect box = Child<QWidget>(*form.UpperPage(page), name)->geometry();
  EXPECT_EQ(box.left(), want.left ? want.left : before.left()) << name;
  EXPECT_EQ(box.width(), want.width ? want.width : before.width()) << name;
  EXPECT_EQ(box.height(), want.height ? want.height : before.height()) << name;
  EXPECT_EQ(box.top(), before.top()) << name;
}

struct ResultControl {
  int page;
  const char* name;
  Follow atDesign;
  Follow widerBy101;
  Follow widerBy101AndTallerBy40;
};

TEST_F(ShownWindow, ResultPagesFollowTheWindowsSize) {
  // Each row: the control at design size, wider by 101 pixels, and wider by 101 and taller by 40.
  const ResultControl controls[] = {
      {1, "StringGrid_Def1", {0, 346, 206}, {0, 396, 206}, {0, 396, 246}},
      {1, "FileListBox_Def1", {362, 346, 206}, {412, 396, 206}, {412, 396, 246}},
      {1, "Panel_Def2", {362, 0, 0}, {412, 0, 0}, {412, 0, 0}},
      {1, "SpeedButton_Def1", {678, 0, 0}, {779, 0, 0}, {779, 0, 0}},
      {1, "SpeedButton_Def2", {327, 0, 0}, {377, 0, 0}, {377, 0, 0}},
      {1, "SpeedButton_Def3", {292, 0, 0}, {342, 0, 0}, {342, 0, 0}},
      {1, "SpeedButton_Def4", {257, 0, 0}, {307, 0, 0}, {307, 0, 0}},
      {1, "SpeedButton_Def5", {222, 0, 0}, {272, 0, 0}, {272, 0, 0}},
      {2, "ListBox_Dup02", {0, 711, 206}, {0, 812, 206}, {0, 812, 246}}};
  std::vector<QRect> atDesign;
  for (const auto& control : controls) {
    atDesign.push_back(Child<QWidget>(*form_->UpperPage(control.page), control.name)->geometry());
    ExpectFollows(*form_, control.page, control.name, control.atDesign, atDesign.back());
  }
  auto* grid = Child<QTableView>(*form_->UpperPage(1), "StringGrid_Def1");
  EXPECT_EQ(grid->columnWidth(1), 324);

  ResizeFromOutside(DesignSize() + QSize(101, 0), DesignSize() + QSize(101, 0));
  for (std::size_t i = 0; i < std::size(controls); ++i)
    ExpectFollows(*form_, controls[i].page, controls[i].name, controls[i].widerBy101, atDesign[i]);
  EXPECT_EQ(grid->columnWidth(1), 374);
  form_->ShowUpperPage(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(BelowMenu("FileListBox1").width(), 558 + 101);
  EXPECT_EQ(BelowMenu("PageControl_Haupt1"), QRect(200, 265, 522 + 101, 189));

  ResizeFromOutside(DesignSize() + QSize(101, 40), DesignSize() + QSize(101, 40));
  for (std::size_t i = 0; i < std::size(controls); ++i)
    ExpectFollows(*form_, controls[i].page, controls[i].name, controls[i].widerBy101AndTallerBy40,
                  atDesign[i]);
  EXPECT_EQ(BelowMenu("Notebook_Haupt01"), QRect(0, 2, 722 + 101, 260 + 40));
  EXPECT_EQ(BelowMenu("PageControl_Haupt1"), QRect(200, 305, 522 + 101, 189));
  EXPECT_EQ(BelowMenu("StatusBar"), QRect(0, 494, 722 + 101, 19));
}

// Drags the splitter's handle so that the left pane would become `width` pixels wide.
void DragSplitterTo(QSplitter* splitter, int width) {
  QWidget* handle = splitter->handle(1);
  const QPoint grip(1, handle->height() / 2);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(width - handle->x(), 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(width - handle->x(), 0));
}

TEST_F(ShownWindow, TheSplitterKeepsBothPanesAtLeast150WideAndTheDriveBoxFollowsTheLeftOne) {
  auto* splitter = Child<QSplitter>(*form_, "Splitter_Haupt1");
  struct Drag {
    int to;
    int left;
  };
  // No snapping: a pane dragged below its limit stops there and stays in view.
  const Drag drags[] = {{250, 250}, {100, 150}, {10, 150}, {600, 569}, {700, 569}, {161, 161}};
  for (const auto& drag : drags) {
    DragSplitterTo(splitter, drag.to);
    EXPECT_EQ(BelowMenu("DirectoryListBox1").width(), drag.left) << drag.to;
    EXPECT_EQ(BelowMenu("DriveComboBox1"), QRect(0, 243, drag.left, 19)) << drag.to;
    EXPECT_EQ(BelowMenu("FileListBox1"), QRect(drag.left + 3, 2, 722 - 3 - drag.left, 260))
        << drag.to;
  }
}

}  // namespace
