/*
 * Shows the groups of similar pictures that a search found as a list, one line per picture and an
 * empty line after each group, with buttons to select, trash and clear lines. Lines carry indexes
 * into the result held by the tab, so they are good only for the result they were filled from, and
 * ShowResult fills the list anew when a search ends. Small pictures are loaded only for lines in
 * view: RequestThumbnailsInView asks the loader and notes the ticket, and ShowThumbnail finds the
 * line by that ticket. slotTickets_ and awaited_ carry this state between the two.
 */
#include "similar/SimilarResultPage.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include "app/Controls.h"
#include "app/Haupt.h"
#include "duplicates/DuplicateResultPage.h"
#include "platform/FileSystem.h"
#include "similar/SimilarTab.h"
#include "ui/FolderView.h"
#include "ui/PreviewWindow.h"

namespace similar {
namespace {

using app::TFormHaupt;

// Measures for the page at its base size; Place adds what the page has gained.
constexpr int kListWidth = 711;
constexpr int kListHeight = 184;
constexpr int kSummaryTop = 193;
constexpr int kButtonTop = 218;
constexpr int kThumbnailSide = 32;
// More than the lines a page shows at once: a line keeps its slot while it stays in view, and a
// line scrolled far past gives its slot, and its decode, to one come into view.
constexpr int kThumbnailSlots = 64;

// Besides the line's bytes, which the duplicate page's helpers read (Qt::UserRole): the picture
// of the line and the first picture of its group, as indexes into the search's result, the
// distance from that first picture, and whether the line shows its small picture yet.
constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kFirstRole = Qt::UserRole + 2;
constexpr int kDistanceRole = Qt::UserRole + 3;
constexpr int kThumbnailRole = Qt::UserRole + 4;

// Numbers of texts for LoadText. Where FillIn completes a text, the order of the values matters:
// width, height and bytes for kSizeText; pictures, groups and bytes for kSummaryText.
constexpr int kKeptText = 1818;
constexpr int kDistanceText = 1819;
constexpr int kSummaryText = 1820;
constexpr int kNotReadText = 1821;
constexpr int kPreviewKeptText = 1822;
constexpr int kSizeText = 1773;

// The empty lines after the groups have no kPictureRole, which is how they are told apart. Takes
// null as well.
bool NamesAPicture(const QListWidgetItem* line) {
  return line != nullptr && line->data(kPictureRole).isValid();
}

// Ask NamesAPicture first: for an empty line the missing value would read as 0, the index of a
// real picture.
std::size_t PictureOf(const QListWidgetItem* line) {
  return static_cast<std::size_t>(line->data(kPictureRole).toLongLong());
}

// The blank a line shows until its small picture comes, so that the texts do not move then.
QIcon Blank() {
  QPixmap blank(kThumbnailSide, kThumbnailSide);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

// A small picture centred on the blank's square: every line's text starts at the same place,
// whether its picture is upright or wide.
QIcon OnSquare(const QImage& picture) {
  QPixmap square(kThumbnailSide, kThumbnailSide);
  square.fill(Qt::transparent);
  // A picture of 160 × 120 becomes 32 × 24 and is drawn at (0, 4); one smaller than the square is
  // enlarged to fit.
  const QImage fitted =
      picture.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&square);
  painter.drawImage((kThumbnailSide - fitted.width()) / 2, (kThumbnailSide - fitted.height()) / 2,
                    fitted);
  return QIcon(square);
}

}  // namespace

// The buttons BitBtn_Sim01 and BitBtn_Sim03 belong to the form and are looked up by name, so the
// form must have made them before this page is built. The other controls are made here, as
// children of the upper page.
SimilarResultPage::SimilarResultPage(TFormHaupt& form, SimilarTab& tab, int upperPage)
    : form_(form),
      tab_(tab),
      upperPage_(upperPage),
      page_(form.UpperPage(upperPage)),
      bitBtnSim01_(form.findChild<QPushButton*>("BitBtn_Sim01")),
      bitBtnSim03_(form.findChild<QPushButton*>("BitBtn_Sim03")),
      loader_(2),
      slotTickets_(kThumbnailSlots, 0) {
  listBoxSim01_ = new QListWidget(page_);
  listBoxSim01_->setObjectName("ListBox_Sim01");
  listBoxSim01_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listBoxSim01_->setUniformItemSizes(true);
  listBoxSim01_->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  labelSim07_ = app::MakeLabel(page_, "Label_Sim07", QRect());
  bitBtnSim04_ = app::MakeButton(page_, "BitBtn_Sim04", QRect());
  bitBtnSim04_->setIcon(page_->style()->standardIcon(QStyle::SP_DialogApplyButton));
  bitBtnSim05_ = app::MakeButton(page_, "BitBtn_Sim05", QRect());
  bitBtnSim05_->setIcon(page_->style()->standardIcon(QStyle::SP_TrashIcon));
  bitBtnSim06_ = app::MakeButton(page_, "BitBtn_Sim06", QRect());
  bitBtnSim06_->setIcon(page_->style()->standardIcon(QStyle::SP_DialogResetButton));
  // The base size for now; the resize events that eventFilter sees bring the real one.
  Place(0, 0);
  page_->installEventFilter(this);
  listBoxSim01_->installEventFilter(this);
  BuildPreview();
  connect(&tab_, &SimilarTab::SearchEnded, this, &SimilarResultPage::ShowResult);
  // With `this` as the context, the picture is handled in this object's thread, where the list may
  // be touched, even if the loader signals from another.
  connect(&loader_, &ui::PictureLoader::Loaded, this,
          [this](std::uint64_t ticket, const QImage& image) { ShowThumbnail(ticket, image); });
  connect(listBoxSim01_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &SimilarResultPage::RequestThumbnailsInView);
  connect(bitBtnSim03_, &QPushButton::clicked, this, &SimilarResultPage::BitBtn_Sim03Click);
  connect(bitBtnSim04_, &QPushButton::clicked, this, &SimilarResultPage::BitBtn_Sim04Click);
  connect(bitBtnSim05_, &QPushButton::clicked, this, &SimilarResultPage::BitBtn_Sim05Click);
  connect(bitBtnSim06_, &QPushButton::clicked, this, &SimilarResultPage::BitBtn_Sim06Click);
  connect(listBoxSim01_, &QListWidget::itemDoubleClicked, this,
          &SimilarResultPage::ListBox_Sim01DblClick);
  // Comes last because it sets texts on the buttons, the menu and the preview, which must all
  // exist. It also reads the tab's result for the summary.
  ApplyLanguage();
}

// The preview follows this page's list: it goes with the page.
SimilarResultPage::~SimilarResultPage() { delete preview_; }

void SimilarResultPage::BuildPreview() {
  popupMenu4_ = new QMenu(page_);
  popupMenu4_->setObjectName("PopupMenu4");
  pMenu04VS_ = popupMenu4_->addAction(QString());
  pMenu04VS_->setObjectName("PMenu04_VS");
  connect(pMenu04VS_, &QAction::triggered, this, &SimilarResultPage::PMenu04_VSClick);
  app::PopUpOnRightClick(listBoxSim01_, popupMenu4_);
  // Gives the path of the first picture in the line's group, looked up in the tab's result when
  // the preview asks, and an empty string for a line without a picture.
  const auto keptOf = [this](const QListWidgetItem* line) {
    if (!NamesAPicture(line)) return std::string();
    return tab_.Result().paths[static_cast<std::size_t>(line->data(kFirstRole).toLongLong())];
  };
  preview_ = new ui::PreviewWindow(form_, listBoxSim01_, &duplicates::ResultLine,
                                   {keptOf, kPreviewKeptText});
  preview_->setObjectName("PreviewWindow_Sim");
}

// Can be called again at any time after construction: the lines are composed anew from their
// indexes, so their pictures, fonts and selection stay as they are.
void SimilarResultPage::ApplyLanguage() {
  bitBtnSim04_->setText(form_.LoadText(1816));
  TFormHaupt::SetHint(bitBtnSim04_, form_.LoadText(1817));
  bitBtnSim05_->setText(form_.LoadText(59));
  TFormHaupt::SetHint(bitBtnSim05_, form_.LoadText(1823));
  bitBtnSim06_->setText(form_.LoadText(61));
  TFormHaupt::SetHint(bitBtnSim06_, form_.LoadText(62));
  pMenu04VS_->setText(form_.LoadText(1772));
  TFormHaupt::SetHint(pMenu04VS_, form_.LoadText(1775));
  for (int row = 0; row < listBoxSim01_->count(); ++row) {
    QListWidgetItem* line = listBoxSim01_->item(row);
    if (NamesAPicture(line)) line->setText(LineText(line));
  }
  labelSim07_->setText(SummaryText());
  preview_->ApplyLanguage();
}

// The line must already have its picture, first picture and distance set, and must come from the
// tab's present result.
QString SimilarResultPage::LineText(const QListWidgetItem* line) const {
  const SimilarResult& result = tab_.Result();
  const std::size_t picture = PictureOf(line);
  const auto number = [](auto value) { return std::to_string(value); };
  const std::string size = platform::FillIn(
      form_.LoadText(kSizeText).toStdString(),
      {number(result.pictures[picture].width), number(result.pictures[picture].height),
       number(result.files[picture].size)});
  // The first of a group is the one to keep. A line with picture 3 and first 3 shows the kept
  // text; one with picture 7, first 3 and distance 5 shows the distance text with 5.
  const bool kept = line->data(kFirstRole).toLongLong() == line->data(kPictureRole).toLongLong();
  const QString standing =
      kept ? form_.LoadText(kKeptText)
           : QString::fromStdString(platform::FillIn(form_.LoadText(kDistanceText).toStdString(),
                                                     {number(line->data(kDistanceRole).toInt())}));
  // The text carries more than the path, so it cannot serve as a file name; the path's own bytes
  // stay under Qt::UserRole.
  return ui::DisplayText(result.paths[picture]) + "   (" + QString::fromStdString(size) + ", " +
         standing + ")";
}

// Counts from the second member of each group, as the first is kept: groups of 3 and 2 pictures
// give 3 others in 2 groups, with the bytes of those three files. The part about pictures not read
// appears only when there are some.
QString SimilarResultPage::SummaryText() const {
  const SimilarResult& result = tab_.Result();
  long long others = 0;
  long long bytes = 0;
  for (const SimilarGroup& group : result.groups) {
    for (std::size_t m = 1; m < group.size(); ++m) {
      ++others;
      bytes += result.files[group[m].picture].size;
    }
  }
  QString text = QString::fromStdString(platform::FillIn(
      form_.LoadText(kSummaryText).toStdString(),
      {std::to_string(others), std::to_string(result.groups.size()), std::to_string(bytes)}));
  if (!result.notHashed.empty())
    text +=
        "; " + QString::fromStdString(platform::FillIn(form_.LoadText(kNotReadText).toStdString(),
                                                       {std::to_string(result.notHashed.size())}));
  return text;
}

void SimilarResultPage::ShowResult() {
  // Requests for the former list go before its lines do. A picture that still arrives finds no
  // ticket in awaited_ and is dropped by ShowThumbnail.
  loader_.CancelAll();
  awaited_.clear();
  slotTickets_.assign(kThumbnailSlots, 0);
  const SimilarResult& result = tab_.Result();
  // `lines` and `members` run in step, so that a row of the list is also an index into `members`,
  // with null for an empty line. Groups of 2 and 3 give pictures in rows 0, 1, 3, 4 and 5 and
  // empty lines in rows 2 and 6.
  std::vector<std::string> lines;
  std::vector<const SimilarMember*> members;
  for (const SimilarGroup& group : result.groups) {
    for (const SimilarMember& member : group) {
      lines.push_back(result.paths[member.picture]);
      members.push_back(&member);
    }
    lines.emplace_back();
    members.push_back(nullptr);
  }
  duplicates::FillResultList(listBoxSim01_, lines);
  // Held back so that the list is not repainted for each line changed below.
  listBoxSim01_->setUpdatesEnabled(false);
  const QIcon blank = Blank();
  QFont keptFont = listBoxSim01_->font();
  keptFont.setBold(true);
  std::size_t first = 0;
  for (std::size_t row = 0; row < members.size(); ++row) {
    QListWidgetItem* line = listBoxSim01_->item(static_cast<int>(row));
    // The empty lines too: the list gives every line the height of its last one, an empty line.
    line->setIcon(blank);
    const SimilarMember* member = members[row];
    if (member == nullptr) continue;
    // A group starts at row 0 or right after an empty line.
    if (row == 0 || members[row - 1] == nullptr) first = member->picture;
    // The three values must be set before LineText, which reads them back from the line.
    line->setData(kPictureRole, static_cast<qlonglong>(member->picture));
    line->setData(kFirstRole, static_cast<qlonglong>(first));
    line->setData(kDistanceRole, member->distance);
    line->setText(LineText(line));
    if (member->picture == first) line->setFont(keptFont);
  }
  listBoxSim01_->setUpdatesEnabled(true);
  labelSim07_->setText(SummaryText());
  RequestThumbnailsInView();
}

// Runs after each event that can bring lines into view: scrolling, showing, resizing, a new result
// and lines removed. A hidden list asks for nothing; its show event calls this again.
void SimilarResultPage::RequestThumbnailsInView() {
  if (!listBoxSim01_->isVisible() || listBoxSim01_->count() == 0) return;
  const QRect view = listBoxSim01_->viewport()->rect();
  // indexAt gives an invalid index where no line lies, as below the end of a short list; the first
  // or last row is taken then.
  const QModelIndex top = listBoxSim01_->indexAt(view.topLeft());
  const QModelIndex bottom = listBoxSim01_->indexAt(view.bottomLeft());
  const int last = bottom.isValid() ? bottom.row() : listBoxSim01_->count() - 1;
  for (int row = top.isValid() ? top.row() : 0; row <= last; ++row) {
    QListWidgetItem* line = listBoxSim01_->item(row);
    if (!NamesAPicture(line) || line->data(kThumbnailRole).toBool()) continue;
    // Rows 64 apart share a slot, such as 5 and 69. Rows in view together are fewer than that and
    // follow one another, so they never compete for one.
    std::uint64_t& held = slotTickets_[static_cast<std::size_t>(row % kThumbnailSlots)];
    // A ticket not in awaited_ has been answered or dropped, or is the 0 of the start, and its
    // slot is free. One still awaited for this very row is left to finish; one for another row, or
    // for a line since removed (row -1), gives way.
    const auto waiting = awaited_.find(held);
    if (waiting != awaited_.end()) {
      if (waiting->second.row() == row) continue;
      // The loader drops the request this one replaces.
      awaited_.erase(waiting);
    }
    held = loader_.Request(tab_.Result().paths[PictureOf(line)],
                           QSize(kThumbnailSide, kThumbnailSide), row % kThumbnailSlots);
    // A persistent index follows its line when lines above are removed, and turns invalid when the
    // line itself goes; a plain row number would then put the picture on the wrong line.
    awaited_.emplace(held, QPersistentModelIndex(listBoxSim01_->model()->index(row, 0)));
  }
}

void SimilarResultPage::ShowThumbnail(std::uint64_t ticket, const QImage& image) {
  const auto waiting = awaited_.find(ticket);
  // The request was replaced or cancelled after the loader had begun it.
  if (waiting == awaited_.end()) return;
  // Copied out first, since erasing the entry ends the life of what `waiting` points to.
  const QPersistentModelIndex index = waiting->second;
  awaited_.erase(waiting);
  if (!index.isValid()) return;
  QListWidgetItem* line = listBoxSim01_->item(index.row());
  // A picture that no longer decodes says so instead of waiting for ever.
  line->setIcon(image.isNull() ? page_->style()->standardIcon(QStyle::SP_MessageBoxWarning)
                               : OnSquare(image));
  // Set for a failed picture too, or each scroll would ask for it again.
  line->setData(kThumbnailRole, true);
}

// `dW` and `dH` are what the page has beyond its base size. The list takes up both, the summary
// widens and moves down, and the buttons only move down: with a `dH` of 100 the list is 284 high,
// the summary starts at 293 and the buttons at 318.
void SimilarResultPage::Place(int dW, int dH) {
  listBoxSim01_->setGeometry(5, 5, kListWidth + dW, kListHeight + dH);
  labelSim07_->setGeometry(5, kSummaryTop + dH, kListWidth + dW, 20);
  bitBtnSim04_->setGeometry(5, kButtonTop + dH, 230, 30);
  bitBtnSim05_->setGeometry(245, kButtonTop + dH, 230, 30);
  bitBtnSim06_->setGeometry(485, kButtonTop + dH, 230, 30);
}

// Only looks on: the base class returns false, so the page and the list still handle each event
// themselves, after this.
bool SimilarResultPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize)
    Place(page_->width() - app::kClientWidth, page_->height() - app::kUpperAreaHeight);
  if (watched == listBoxSim01_ &&
      (event->type() == QEvent::Show || event->type() == QEvent::Resize))
    // Queued, so that the list has laid out its lines for the new size first.
    QMetaObject::invokeMethod(this, &SimilarResultPage::RequestThumbnailsInView,
                              Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

// One button leads to the result and back. The flag is switched first and the rest follows it: the
// page shown is this one or page 0, and BitBtn_Sim01 can be pressed only while the result is
// hidden.
void SimilarResultPage::BitBtn_Sim03Click() {
  app::ProgramState& state = form_.State();
  state.SimilarResultShown = !state.SimilarResultShown;
  form_.ShowUpperPage(state.SimilarResultShown ? upperPage_ : 0);
  bitBtnSim01_->setEnabled(!state.SimilarResultShown);
  tab_.ShowResultToggle();
}

void SimilarResultPage::BitBtn_Sim04Click() { duplicates::SelectAllButTheFirst(listBoxSim01_); }

void SimilarResultPage::BitBtn_Sim05Click() {
  // The lambda hands over what the search noted of the line's file. Removing lines does not shift
  // the indexes, as they point into the result and not into the list.
  duplicates::TrashSelectedLines(form_, listBoxSim01_, [this](const QListWidgetItem* line) {
    return tab_.Result().files[PictureOf(line)];
  });
  // The lines below the ones that went have moved up into view.
  RequestThumbnailsInView();
}

void SimilarResultPage::BitBtn_Sim06Click() {
  // The old tickets may stay in slotTickets_: once awaited_ is empty they count as free slots.
  loader_.CancelAll();
  awaited_.clear();
  listBoxSim01_->clear();
}

void SimilarResultPage::ListBox_Sim01DblClick() {
  // Opens the path kept with the line, not its text, which also holds size and distance.
  form_.OpenFile(duplicates::ResultLine(listBoxSim01_->currentItem()),
                 form_.DirectoryListBox1()->Directory());
}

void SimilarResultPage::PMenu04_VSClick() { preview_->Open(); }

}  // namespace similar
