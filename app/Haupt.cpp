#include "app/Haupt.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <functional>

#include "app/Controls.h"
#include "app/IniFile.h"
#include "app/WorkList.h"
#include "defects/DefectResultPage.h"
#include "defects/DefectsTab.h"
#include "duplicates/DuplicateResultPage.h"
#include "duplicates/DuplicatesTab.h"
#include "folders/FoldersTab.h"
#include "platform/DefaultApp.h"
#include "platform/FileSystem.h"
#include "reduce/ReduceTab.h"
#include "similar/SimilarResultPage.h"
#include "similar/SimilarTab.h"
#include "ui/Catalogue.h"
#include "ui/Dialogs.h"
#include "ui/FolderView.h"
#include "ui/HelpViewer.h"
#include "ui/MessageIds.h"

namespace app {

using ui::TDirectoryListBox;
using ui::TDriveComboBox;
using ui::TFileListBox;
namespace {

// The design counts the client area below the menu bar. The frame around it is the window
// system's: with 4-pixel borders and a 19-pixel title and menu bar it is 730 × 519 outside.
constexpr int kClientHeight = 473;
constexpr int kLowerAreaHeight = 189;
constexpr int kStatusBarHeight = 19;
constexpr int kColumnWidth = 200;
constexpr int kLeftPaneWidth = 161;
constexpr int kSplitterWidth = 3;
constexpr int kPaneMinimumWidth = 150;
constexpr int kDriveBoxHeight = 19;
constexpr int kTabCount = 6;
// The similar-picture search came after the Info tab, so that every tab before it kept its place;
// its result page follows the hidden page of the upper area.
constexpr int kInfoTab = 4;
constexpr int kSimilarTab = 5;
constexpr int kSimilarResultPage = 4;
constexpr int kTabTextIds[kTabCount] = {900, 901, 902, 903, 904, 1810};
constexpr const char* kFileListMask = "*.jpg*;*.jpeg*";

// The controls that BeginBusy disables and EndBusy enables, in this order; the file list's
// context menu goes and comes back with them.
constexpr const char* kBusyControls[] = {
    "HMenu_Datei",    "HMenu_Aktionen",   "HMenu_Info",     "PageControl_Haupt1",
    "BitBtn_DV01",    "CheckBox_DV01",    "CheckBox_DV02",  "CheckBox_DV03",
    "CheckBox_DV04",  "Edit_DV01",        "Image_DV01",     "RadioGroup_DV01",
    "BitBtn_DDS01",   "BitBtn_DDS03",     "CheckBox_DDS01", "Edit_DDS01",
    "Image_DDS01",    "RadioGroup_DDS01", "BitBtn_Dup03",   "BitBtn_Dup04",
    "CheckBox_DV05",  "CheckBox_DDS02",   "BitBtn_Sim01",   "BitBtn_Sim03",
    "CheckBox_Sim01", "RadioGroup_Sim01"};

struct MenuEntryText {
  const char* name;
  int textId;  // the hint is the next id
};

constexpr MenuEntryText kMenuTexts[] = {
    {"HMenu_Datei", 1100},   {"HMenu_RV", 1102},       {"HMenu_OPT", 1104},
    {"HMenu_Sprache", 1106}, {"HMenu_ProgEnde", 1108}, {"HMenu_Aktionen", 1110},
    {"HMenu_DDS", 1112},     {"HMenu_DDL", 1114},      {"HMenu_DV", 1116},
    {"HMenu_Info", 1118},    {"HMenu_Hilfe", 1120},    {"PMenu01_ADM", 1150},
    {"PMenu01_DDS", 1152},   {"PMenu01_DV", 1154}};

// The help file's sections by language index.
constexpr const char* kHelpTopics[] = {"de", "en", "nl"};

// Runs an action when its control is clicked with the left button; the read-only folder fields
// have no click signal of their own.
class ClickFilter : public QObject {
 public:
  ClickFilter(QWidget* control, std::function<void()> action)
      : QObject(control), action_(std::move(action)) {
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      action_();
    return false;
  }

 private:
  std::function<void()> action_;
};

// The six tab captions share the tab bar's design width; the style's own spacing would push
// them into a scrolling bar. The Dutch ones need the whole width for their letters alone, so
// there the bar still scrolls.
class CompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_TabBarTabHSpace ? value - 12 : value;
  }
};

QAction* AddEntry(QMenu* menu, const char* name, const QIcon& icon = {}) {
  auto* action = menu->addAction(icon, QString());
  action->setObjectName(name);
  return action;
}

QMenu* AddMenu(QMenuBar* bar, const char* name) {
  auto* menu = bar->addMenu(QString());
  menu->setObjectName(name);
  return menu;
}

// The Info column's picture: a small framed landscape, as on a slide.
QPixmap InfoPicture() {
  QPixmap picture(100, 150);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::darkGray, 2));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(8, 20, 84, 110), 6, 6);
  QLinearGradient sky(0, 30, 0, 95);
  sky.setColorAt(0, QColor(40, 90, 200));
  sky.setColorAt(1, QColor(170, 210, 255));
  painter.setPen(Qt::NoPen);
  painter.setBrush(sky);
  painter.drawRect(QRectF(16, 30, 68, 64));
  painter.setBrush(QColor(60, 140, 60));
  painter.drawPolygon(QPolygonF(
      {QPointF(16, 94), QPointF(40, 56), QPointF(58, 80), QPointF(70, 66), QPointF(84, 94)}));
  painter.setBrush(QColor(255, 220, 60));
  painter.drawEllipse(QPointF(70, 44), 6, 6);
  return picture;
}

// Input that can press, choose or switch something. A pointer that only enters or hovers
// waits for the first frame like everything else.
bool CanActOnTheWindow(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

QLabel* AddInfoLabel(QWidget* parent, const char* name, const QString& text, int pixelSize,
                     const QRect& box) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont font("Comic Sans MS");
  font.setPixelSize(pixelSize);
  label->setFont(font);
  label->setStyleSheet("color: blue;");
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(box);
  return label;
}

}  // namespace

HourglassScope::HourglassScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
HourglassScope::~HourglassScope() {
  QApplication::restoreOverrideCursor();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TFormHaupt*>(window)) form->RefreshFolderView();
  }
}

TFormHaupt::TFormHaupt(const std::string& programDir, QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormHaupt");
  state_.ProgramDir = platform::WithSeparator(programDir);
  QFont font = this->font();
  // The design's 8-point font on a 96-dpi screen; a condensed face, where there is one, keeps
  // the captions inside the controls laid out for it.
  font.setPixelSize(11);
  font.setStretch(QFont::SemiCondensed);
  setFont(font);
  BuildMenus();
  BuildUpperArea();
  BuildLowerArea();
  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar");
  bar->setFixedHeight(kStatusBarHeight);
  setStatusBar(bar);
  defectsTab_ = std::make_unique<defects::DefectsTab>(*this);
  // The help file has one section per language; every help context leads to the current one.
  ui::SetHelpHandler([this](const QString& helpFile, std::int32_t) {
    ui::ShowHelp(this, helpFile.toStdString(), HelpTopic(), HelpTitle());
  });
  FormCreate();
  // The menu bar's height is known once its texts are there and the frame is laid out.
  layout()->activate();
  setMinimumSize(DesignSize());
  resize(DesignSize());
}

TFormHaupt::~TFormHaupt() {
  ui::SetHelpHandler({});
  platform::SetErrorTexts({});
}

void TFormHaupt::FormCreate() {
  ReadSettings(state_);
  ApplyLanguage();
  const std::string scratchError = PrepareProgramFiles(state_);
  if (!scratchError.empty()) ShowError(QString::fromStdString(scratchError));
  defectsTab_->ShowTargetDir();
  state_.DefectResultShown = false;
  state_.DupResultShown = false;
  state_.SimilarResultShown = false;
  if (!directoryListBox1_->SetDirectory(state_.StartDir) && directoryListBox1_->Directory().empty())
    directoryListBox1_->SetDirectory(QDir::currentPath().toStdString());
  MenuEntry("HMenu_RV")->setEnabled(state_.LastAction != 0);
  SetCaption();
}

void TFormHaupt::BuildMenus() {
  QStyle* look = style();
  QMenu* file = AddMenu(menuBar(), "HMenu_Datei");
  AddEntry(file, "HMenu_RV", look->standardIcon(QStyle::SP_ArrowBack));
  QAction* options =
      AddEntry(file, "HMenu_OPT", look->standardIcon(QStyle::SP_FileDialogDetailedView));
  connect(options, &QAction::triggered, this, &TFormHaupt::HMenu_OPTClick);
  QAction* language =
      AddEntry(file, "HMenu_Sprache", look->standardIcon(QStyle::SP_FileDialogInfoView));
  connect(language, &QAction::triggered, this, &TFormHaupt::HMenu_SpracheClick);
  file->addSeparator();
  QAction* quit =
      AddEntry(file, "HMenu_ProgEnde", look->standardIcon(QStyle::SP_DialogCloseButton));
  connect(quit, &QAction::triggered, this, &TFormHaupt::HMenu_ProgEndeClick);

  QMenu* actions = AddMenu(menuBar(), "HMenu_Aktionen");
  AddEntry(actions, "HMenu_DDS");
  AddEntry(actions, "HMenu_DDL")->setEnabled(false);
  AddEntry(actions, "HMenu_DV")->setEnabled(false);

  QMenu* info = AddMenu(menuBar(), "HMenu_Info");
  QAction* help = AddEntry(info, "HMenu_Hilfe", look->standardIcon(QStyle::SP_DialogHelpButton));
  connect(help, &QAction::triggered, this, &TFormHaupt::HMenu_HilfeClick);

  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  QAction* markAll = AddEntry(popupMenu1_, "PMenu01_ADM");
  connect(markAll, &QAction::triggered, this, &TFormHaupt::PMenu01_ADMClick);
  AddEntry(popupMenu1_, "PMenu01_DDS");
  AddEntry(popupMenu1_, "PMenu01_DV")->setEnabled(false);
}

void TFormHaupt::BuildUpperArea() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* topLine = new QFrame(central);
  topLine->setObjectName("Bevel_Haupt01");
  topLine->setFrameShape(QFrame::HLine);
  topLine->setFixedHeight(2);
  layout->addWidget(topLine);

  notebookHaupt01_ = new QStackedWidget(central);
  notebookHaupt01_->setObjectName("Notebook_Haupt01");
  notebookHaupt01_->setMinimumSize(kClientWidth, kUpperAreaHeight);
  for (const char* name :
       {"Dateiauswahl", "ErgebnisDefekt", "ErgebnisDuplikate", "Versteckt", "ErgebnisAehnliche"}) {
    auto* page = new QWidget(notebookHaupt01_);
    page->setObjectName(name);
    notebookHaupt01_->addWidget(page);
  }
  BuildFolderView(notebookHaupt01_->widget(0));
  layout->addWidget(notebookHaupt01_, 1);

  auto* lowerLine = new QFrame(central);
  lowerLine->setObjectName("Bevel_Haupt02");
  lowerLine->setFrameShape(QFrame::HLine);
  lowerLine->setFixedHeight(3);
  layout->addWidget(lowerLine);
  setCentralWidget(central);
}

void TFormHaupt::BuildFolderView(QWidget* page) {
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, page);
  splitter->setObjectName("Splitter_Haupt1");
  // Neither pane snaps shut: each keeps at least its minimum width while the splitter is dragged.
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(kSplitterWidth);

  // The drive box sits in the left pane's layout, so it takes the pane's width after every
  // splitter move as after any other change of the pane.
  auto* left = new QWidget(splitter);
  left->setMinimumWidth(kPaneMinimumWidth);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  directoryListBox1_ = new TDirectoryListBox(left);
  directoryListBox1_->setObjectName("DirectoryListBox1");
  driveComboBox1_ = new TDriveComboBox(left);
  driveComboBox1_->setObjectName("DriveComboBox1");
  driveComboBox1_->setFixedHeight(kDriveBoxHeight);
  leftLayout->addWidget(directoryListBox1_, 1);
  leftLayout->addWidget(driveComboBox1_);

  fileListBox1_ = new TFileListBox(kFileListMask, splitter);
  fileListBox1_->setObjectName("FileListBox1");
  fileListBox1_->setMinimumWidth(kPaneMinimumWidth);
  fileListBox1_->SetPopupMenu(popupMenu1_);
  connect(fileListBox1_, &QListWidget::itemDoubleClicked, this, &TFormHaupt::FileListBox1DblClick);
  connect(directoryListBox1_, &TDirectoryListBox::DirectoryChanged, this,
          [this] { fileListBox1_->SetDirectory(directoryListBox1_->Directory()); });
  driveComboBox1_->Link(directoryListBox1_);

  splitter->addWidget(left);
  splitter->addWidget(fileListBox1_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({kLeftPaneWidth, kClientWidth - kLeftPaneWidth - kSplitterWidth});
  layout->addWidget(splitter);
}

void TFormHaupt::BuildLowerArea() {
  auto* lower = new QWidget(centralWidget());
  lower->setFixedHeight(kLowerAreaHeight);
  auto* layout = new QHBoxLayout(lower);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  notebookHaupt06_ = new QStackedWidget(lower);
  notebookHaupt06_->setObjectName("Notebook_Haupt06");
  notebookHaupt06_->setFixedWidth(kColumnWidth);
  for (const char* name : {"DateienDefekt", "DateienVerkleinern", "DuplikateSuchen", "Sonstiges",
                           "Info", "AehnlicheBilder"}) {
    auto* page = new QFrame(notebookHaupt06_);
    page->setObjectName(name);
    notebookHaupt06_->addWidget(page);
  }
  auto* emptyPanel = new QFrame(ColumnPage(3));
  emptyPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  emptyPanel->setGeometry(0, 0, kColumnWidth, kLowerAreaHeight);

  pageControlHaupt1_ = new QTabWidget(lower);
  pageControlHaupt1_->setObjectName("PageControl_Haupt1");
  auto* tabStyle = new CompactTabStyle;
  tabStyle->setParent(pageControlHaupt1_);
  pageControlHaupt1_->tabBar()->setStyle(tabStyle);
  for (int i = 0; i < kTabCount; ++i) {
    auto* sheet = new QWidget(pageControlHaupt1_);
    sheet->setObjectName(QString("TabSheet%1").arg(i + 1));
    auto* box = new QFrame(sheet);
    box->setObjectName(QString("TabBox%1").arg(i + 1));
    box->setFrameStyle(QFrame::Box | QFrame::Sunken);
    box->setGeometry(2, 2, 510, 160);
    pageControlHaupt1_->addTab(sheet, QString());
  }
  connect(pageControlHaupt1_, &QTabWidget::currentChanged, this,
          &TFormHaupt::PageControl_Haupt1Change);

  layout->addWidget(notebookHaupt06_);
  layout->addWidget(pageControlHaupt1_, 1);
  static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(lower);
}

void TFormHaupt::BuildLaterTabs() {
  reduceTab_ = std::make_unique<reduce::ReduceTab>(*this);
  duplicatesTab_ = std::make_unique<duplicates::DuplicatesTab>(*this);
  foldersTab_ = std::make_unique<folders::FoldersTab>(*this);
  similarTab_ = std::make_unique<similar::SimilarTab>(*this, kSimilarTab);
  BuildInfoTab();
  reduceTab_->ApplyLanguage();
  duplicatesTab_->ApplyLanguage();
  foldersTab_->ApplyLanguage();
  similarTab_->ApplyLanguage();
  ConnectFolderChooserOpeners();
}

void TFormHaupt::BuildInfoTab() {
  QWidget* box = TabBox(kInfoTab);
  AddInfoLabel(box, "Label_Info04", "Morvalen", 19, QRect(10, 10, 200, 26));
  AddInfoLabel(box, "Label_Info05", kVersion, 16, QRect(10, 40, 200, 22));
  MakeVerticalLine(box, 220);
  auto* picture = new QLabel(ColumnPage(kInfoTab));
  picture->setObjectName("Image_Info01");
  picture->setPixmap(InfoPicture());
  picture->setGeometry(50, 20, 100, 150);
}

QWidget* TFormHaupt::TabBox(int index) const {
  return pageControlHaupt1_->widget(index)->findChild<QFrame*>(QString("TabBox%1").arg(index + 1));
}

QWidget* TFormHaupt::ColumnPage(int index) const { return notebookHaupt06_->widget(index); }
QWidget* TFormHaupt::UpperPage(int index) const { return notebookHaupt01_->widget(index); }
void TFormHaupt::ShowUpperPage(int index) { notebookHaupt01_->setCurrentIndex(index); }

QAction* TFormHaupt::MenuEntry(const char* name) const { return findChild<QAction*>(name); }

QString TFormHaupt::LoadText(int id) const {
  return QString::fromStdString(ui::LoadText(id, state_.LanguageOffset));
}

QString TFormHaupt::LanguageName() const { return ui::LanguageNames[state_.LanguageIndex]; }

std::int32_t TFormHaupt::ShowMessage(const QString& text, ui::MessageKind kind,
                                     ui::DialogButtons buttons) {
  return ui::ShowMessageDialog(text, kind, buttons, 0, LanguageName());
}

void TFormHaupt::ShowError(const QString& text) { ui::ShowErrorBox(text, LanguageName()); }

namespace {

// The folders a message names; the rest are counted.
constexpr std::size_t kFoldersNamed = 5;
constexpr qsizetype kPathShown = 120;
constexpr qsizetype kPathHead = 40;

// A path as long as a tree can be deep would fill the screen: its middle gives way to "...".
QString ShortenedPath(const std::string& path) {
  const QString shown = QString::fromStdString(path);
  if (shown.size() <= kPathShown) return shown;
  return shown.left(kPathHead) + "..." + shown.right(kPathShown - kPathHead);
}

}  // namespace

void TFormHaupt::ReportFoldersNotRead(const std::vector<std::string>& folders, int headingId) {
  if (folders.empty()) return;
  QString text = LoadText(headingId);
  for (std::size_t i = 0; i < folders.size() && i < kFoldersNamed; ++i)
    text += '\r' + ShortenedPath(folders[i]);
  if (folders.size() > kFoldersNamed)
    text += '\r' + LoadText(ui::message::kAndMore)
                       .replace("%d", QString::number(folders.size() - kFoldersNamed));
  ShowMessage(text, ui::MessageKind::Warning, {ui::DialogButton::OK});
}

void TFormHaupt::SetHint(QWidget* control, const QString& hint) {
  control->setToolTip(hint);
  control->setStatusTip(hint);
}

void TFormHaupt::SetHint(QAction* action, const QString& hint) {
  action->setToolTip(hint);
  action->setStatusTip(hint);
}

void TFormHaupt::SetCaption() {
  setWindowTitle(QString("Morvalen  ") + kVersion + QString::fromStdString(Blanks(5)) +
                 LoadText(1004) + kReleaseDate);
}

void TFormHaupt::ApplyLanguage() {
  for (const auto& entry : kMenuTexts) {
    if (auto* menu = findChild<QMenu*>(entry.name)) {
      menu->setTitle(LoadText(entry.textId));
      SetHint(menu->menuAction(), LoadText(entry.textId + 1));
    } else {
      MenuEntry(entry.name)->setText(LoadText(entry.textId));
      SetHint(MenuEntry(entry.name), LoadText(entry.textId + 1));
    }
  }
  for (int i = 0; i < kTabCount; ++i) pageControlHaupt1_->setTabText(i, LoadText(kTabTextIds[i]));
  defectsTab_->ApplyLanguage();
  // A tab or page built later takes the language it finds then.
  if (reduceTab_) reduceTab_->ApplyLanguage();
  if (duplicatesTab_) duplicatesTab_->ApplyLanguage();
  if (foldersTab_) foldersTab_->ApplyLanguage();
  if (similarTab_) similarTab_->ApplyLanguage();
  if (defectResultPage_) defectResultPage_->ApplyLanguage();
  if (duplicateResultPage_) duplicateResultPage_->ApplyLanguage();
  if (similarResultPage_) similarResultPage_->ApplyLanguage();
  SetCaption();
  // The error box shows an error's own text, so the error has to be worded in this language.
  ui::SetErrorLanguage(state_.LanguageOffset);
}

void TFormHaupt::SetBusyControlsEnabled(bool enabled) {
  for (const char* name : kBusyControls) {
    if (auto* menu = findChild<QMenu*>(name)) {
      menu->setEnabled(enabled);
      menu->menuAction()->setEnabled(enabled);
    } else if (auto* control = findChild<QWidget*>(name)) {
      control->setEnabled(enabled);
    }
  }
  fileListBox1_->SetPopupMenu(enabled ? popupMenu1_ : nullptr);
}

void TFormHaupt::BeginBusy() {
  SetBusyControlsEnabled(false);
  eventPacer_.Restart();
  if (!busy_) QApplication::setOverrideCursor(Qt::BusyCursor);
  busy_ = true;
}

void TFormHaupt::EndBusy() {
  SetBusyControlsEnabled(true);
  // A result page left open behind another tab keeps its search button off, as showing it did:
  // a search started under it would work beside a list that no longer tells what it found.
  findChild<QWidget*>("BitBtn_DDS01")->setEnabled(!state_.DefectResultShown);
  findChild<QWidget*>("BitBtn_Dup03")->setEnabled(!state_.DupResultShown);
  findChild<QWidget*>("BitBtn_Sim01")->setEnabled(!state_.SimilarResultShown);
  if (busy_) QApplication::restoreOverrideCursor();
  busy_ = false;
  // A run may have moved, replaced or deleted what the list shows.
  RefreshFolderView();
  if (closeAfterRun_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TFormHaupt::CollectWorkList(bool recursive) {
  state_.WorkList.clear();
  state_.CurrentDir = platform::WithSeparator(directoryListBox1_->Directory());
  if (recursive) {
    std::vector<std::string> foldersNotRead;
    CollectJpegTree(state_.CurrentDir, state_.WorkList, &foldersNotRead);
    ReportFoldersNotRead(foldersNotRead, 1651);
  } else {
    for (const auto& name : fileListBox1_->SelectedNames())
      state_.WorkList.push_back(state_.CurrentDir + name);
    if (state_.WorkList.empty())
      ShowMessage(LoadText(ui::message::kNoFileSelected), ui::MessageKind::Information,
                  {ui::DialogButton::OK});
  }
  state_.FileCount = static_cast<std::int32_t>(state_.WorkList.size());
  return state_.FileCount > 0;
}

void TFormHaupt::ProcessEvents() {
  // Once per file cost a quarter more than the files' own work on a tree of small pictures;
  // every few milliseconds the window answers as fast to the eye and costs next to nothing.
  if (eventPacer_.Due()) QCoreApplication::processEvents();
}

void TFormHaupt::PageControl_Haupt1Change(int index) {
  notebookHaupt06_->setCurrentIndex(index);
  const bool defectTab = index == 0;
  const bool reduceTab = index == 1;
  const bool defectResult = defectTab && state_.DefectResultShown;
  int page = 0;
  if (defectResult) page = 1;
  if (index == 2 && state_.DupResultShown) page = 2;
  if (index == kSimilarTab && state_.SimilarResultShown) page = kSimilarResultPage;
  notebookHaupt01_->setCurrentIndex(page);
  MenuEntry("HMenu_DDS")->setEnabled(defectTab && !defectResult);
  MenuEntry("HMenu_DDL")->setEnabled(defectResult);
  MenuEntry("HMenu_DV")->setEnabled(reduceTab);
  MenuEntry("PMenu01_DDS")->setEnabled(defectTab);
  MenuEntry("PMenu01_DV")->setEnabled(reduceTab);
  pageControlHaupt1_->setFocus();
}

QSize TFormHaupt::DesignSize() const { return {kClientWidth, menuBar()->height() + kClientHeight}; }

void TFormHaupt::FormResize() {
  // Without a window manager nothing else keeps the window from being made smaller. The result
  // pages place their own controls as their pages grow with the upper area.
  const QSize held = size().expandedTo(DesignSize());
  if (held != size()) resize(held);
}

void TFormHaupt::CentreOnScreen() {
  const QRect screen = this->screen()->availableGeometry();
  const QSize outer = frameGeometry().size();
  move(screen.topLeft() +
       QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
}

void TFormHaupt::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TFormHaupt::showEvent(QShowEvent* event) {
  if (!centred_ && !event->spontaneous()) {
    centred_ = true;
    CentreOnScreen();
  }
  // The window is created by now, not yet on the screen: its first exposure tells when it is.
  // The program's every event passes by till then, so that no input finds the window unfinished.
  if (!complete_) QCoreApplication::instance()->installEventFilter(this);
  QMainWindow::showEvent(event);
}

bool TFormHaupt::eventFilter(QObject* watched, QEvent* event) {
  if (!complete_) {
    if (CanActOnTheWindow(*event)) {
      CompleteWindow();
    } else if (!completionQueued_ && watched == windowHandle() && event->type() == QEvent::Expose &&
               windowHandle()->isExposed()) {
      completionQueued_ = true;
      // Queued, so that the frame this exposure asks for is painted first.
      QMetaObject::invokeMethod(this, &TFormHaupt::CompleteWindow, Qt::QueuedConnection);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFormHaupt::CompleteWindow() {
  if (complete_) return;
  complete_ = true;
  QCoreApplication::instance()->removeEventFilter(this);
  BuildLaterTabs();
  defectResultPage_ = std::make_unique<defects::DefectResultPage>(*this);
  duplicateResultPage_ = std::make_unique<duplicates::DuplicateResultPage>(*this);
  similarResultPage_ =
      std::make_unique<similar::SimilarResultPage>(*this, *similarTab_, kSimilarResultPage);
  ui::CreateDialogs(*this);
}

void TFormHaupt::HMenu_ProgEndeClick() { close(); }

std::string TFormHaupt::HelpTopic() const { return kHelpTopics[state_.LanguageIndex]; }

QString TFormHaupt::HelpTitle() const {
  return QString("Morvalen ") + kVersion + " – " + LoadText(1120);
}

void TFormHaupt::HMenu_HilfeClick() {
  const std::string helpFile = state_.ProgramDir + kHelpFileName;
  ui::SetApplicationHelpFile(QString::fromStdString(helpFile));
  ui::ShowHelp(this, helpFile, HelpTopic(), HelpTitle());
}

void TFormHaupt::HMenu_OPTClick() {
  if (auto* options = findChild<ui::TOptionenF*>("OptionenF")) options->exec();
}

void TFormHaupt::HMenu_SpracheClick() {
  if (auto* language = findChild<ui::TSpracheF*>("SpracheF")) language->exec();
}

void TFormHaupt::ConnectFolderChooserOpeners() {
  connect(findChild<QToolButton*>("Image_DDS01"), &QToolButton::clicked, this,
          &TFormHaupt::Image_DDS01Click);
  new ClickFilter(findChild<QLineEdit*>("Edit_DDS01"), [this] { Image_DDS01Click(); });
  connect(findChild<QToolButton*>("Image_DV01"), &QToolButton::clicked, this,
          &TFormHaupt::Image_DV01Click);
  new ClickFilter(findChild<QLineEdit*>("Edit_DV01"), [this] { Image_DV01Click(); });
}

void TFormHaupt::Image_DDS01Click() {
  auto* chooser = findChild<ui::TVAuswahlF*>("VAuswahlF");
  if (busy_ || chooser == nullptr) return;
  chooser->Purpose = 1;
  if (!chooser->SetFolder(findChild<QLineEdit*>("Edit_DDS01")->text().toStdString()))
    chooser->SetFolder(state_.ProgramDir);
  chooser->ShowModal();
}

void TFormHaupt::Image_DV01Click() {
  auto* chooser = findChild<ui::TVAuswahlF*>("VAuswahlF");
  if (busy_ || chooser == nullptr) return;
  chooser->Purpose = 2;
  const QString field = findChild<QLineEdit*>("Edit_DV01")->text();
  if (field.isEmpty() || !chooser->SetFolder(field.toStdString()))
    chooser->SetFolder(state_.ProgramDir);
  chooser->ShowModal();
}

void TFormHaupt::PMenu01_ADMClick() { fileListBox1_->selectAll(); }

void TFormHaupt::FileListBox1DblClick(QListWidgetItem* item) {
  const std::string name = fileListBox1_->NameOf(item);
  // Without this the opener would blame the missing file on the lack of an application.
  if (!platform::IsFile(directoryListBox1_->Directory() + name)) {
    ShowMessage(ui::DisplayText(name) + LoadText(ui::message::kDoesNotExist),
                ui::MessageKind::Information, {ui::DialogButton::OK});
    RefreshFolderView();
    return;
  }
  OpenFile(name, directoryListBox1_->Directory());
}

void TFormHaupt::ShowStartPaths(const std::vector<std::string>& paths) {
  std::string folder;
  for (const auto& path : paths) {
    if (platform::IsFolder(path)) folder = path;
    if (platform::IsFile(path)) folder = platform::FolderOf(path);
    if (!folder.empty()) break;
  }
  if (folder.empty() || !directoryListBox1_->SetDirectory(folder)) return;
  std::vector<std::string> names;
  for (const auto& path : paths) {
    if (platform::IsFile(path) && platform::FolderOf(path) == directoryListBox1_->Directory())
      names.push_back(platform::FileNameOf(path));
  }
  fileListBox1_->SelectNames(names);
}

void TFormHaupt::RefreshFolderView() {
  std::string folder = directoryListBox1_->Directory();
  if (folder.empty()) return;
  if (platform::IsFolder(folder)) {
    directoryListBox1_->Update();
    fileListBox1_->Update();
    return;
  }
  do {
    folder = platform::FolderOf(folder.substr(0, folder.size() - 1));
  } while (folder.size() > 1 && !platform::IsFolder(folder));
  directoryListBox1_->SetDirectory(folder);
}

void TFormHaupt::OpenFile(const std::string& file, const std::string& folder) {
  if (!platform::OpenWithDefaultApp(file, std::string(), folder))
    ShowMessage(LoadText(ui::message::kNoApplication), ui::MessageKind::Information,
                {ui::DialogButton::OK});
}

void TFormHaupt::BitBtn_DV02Click() { state_.CancelRequested = true; }

void TFormHaupt::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // Saving LetzteAktion now would miss what the run is still doing: stop the run first.
    state_.CancelRequested = true;
    closeAfterRun_ = true;
    event->ignore();
    return;
  }
  try {
    SaveLastAction(state_);
  } catch (const platform::FileError& error) {
    ShowError(QString::fromStdString(error.what()));
  }
  QMainWindow::closeEvent(event);
}

}  // namespace app
