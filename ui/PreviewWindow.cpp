/*
 * Shows the picture of a list's current line, and to its left a second one when the line names a
 * different file. ShowCurrentLine compares the line's paths with those the columns hold and
 * refills the columns that need it; each asks the loader for its picture and remembers the ticket.
 * ShowLoaded uses that ticket to find the column a delivery belongs to. While the window is
 * hidden, line changes and resizes ask for nothing, so Open catches up with the list.
 */
#include "ui/PreviewWindow.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

#include "platform/FileSystem.h"
#include "ui/Dialogs.h"
#include "ui/FolderView.h"

namespace ui {
namespace {

// The loader's slots, one for each picture shown: each line stepped to replaces the last.
constexpr int kOwnSlot = 0;
constexpr int kKeptSlot = 1;
// Two pictures side by side get the width of a screen half.
constexpr int kSideBySideWidth = 1000;

bool StepsThroughList(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace

// The owner and the list are not owned and must outlive their use here. The columns are made
// before the signals are connected, because the handlers reach into them.
PreviewWindow::PreviewWindow(DialogOwner& owner, QListWidget* list, PathOfLine pathOf,
                             PreviewBeside beside)
    : QWidget(owner.Window(), Qt::Tool),
      owner_(owner),
      list_(list),
      pathOf_(std::move(pathOf)),
      beside_(std::move(beside)),
      loader_(2, this) {
  setObjectName("PreviewWindow");
  auto* layout = new QHBoxLayout(this);
  kept_ = MakeColumn("Kept", kKeptSlot);
  own_ = MakeColumn("", kOwnSlot);
  kept_.box->hide();
  layout->addWidget(kept_.box, 1);
  layout->addWidget(own_.box, 1);
  resize(640, 540);
  connect(&loader_, &PictureLoader::Loaded, this, &PreviewWindow::ShowLoaded);
  connect(list_, &QListWidget::currentItemChanged, this, [this] {
    if (isVisible()) ShowCurrentLine();
  });
  list_->installEventFilter(this);
  ApplyLanguage();
}

PreviewWindow::Column PreviewWindow::MakeColumn(const char* suffix, int slot) {
  Column column;
  column.slot = slot;
  column.box = new QWidget(this);
  auto* layout = new QVBoxLayout(column.box);
  layout->setContentsMargins(0, 0, 0, 0);
  column.image = new QLabel(column.box);
  column.image->setObjectName(QString("Image_Preview%1").arg(suffix));
  column.image->setAlignment(Qt::AlignCenter);
  column.image->setMinimumSize(160, 120);
  // Ignored keeps the picture's own size out of the layout. Otherwise a delivered picture could
  // change the label's size, which is the very box that pictures are requested for.
  column.image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  column.name = new QLabel(column.box);
  column.name->setObjectName(QString("Label_Preview%1Name").arg(suffix));
  column.facts = new QLabel(column.box);
  column.facts->setObjectName(QString("Label_Preview%1Facts").arg(suffix));
  column.facts->setWordWrap(true);
  layout->addWidget(column.image, 1);
  layout->addWidget(column.name);
  layout->addWidget(column.facts);
  return column;
}

// Shown first, so that the layout has given the labels their sizes before a picture is requested
// at them.
void PreviewWindow::Open() {
  show();
  raise();
  ShowCurrentLine();
}

void PreviewWindow::ApplyLanguage() {
  setWindowTitle(owner_.LoadText(1772));
  // The paths stay the same when the language changes, so without this the early return in
  // ShowCurrentLine would leave the captions and facts in the old language. A hidden window
  // catches up when it is opened.
  shown_ = false;
  if (isVisible()) ShowCurrentLine();
}

void PreviewWindow::ShowCurrentLine() {
  const QListWidgetItem* line = list_->currentItem();
  const std::string path = pathOf_(line);
  std::string keptPath = beside_.pathOf ? beside_.pathOf(line) : std::string();
  if (keptPath == path) keptPath.clear();
  if (shown_ && path == own_.path && keptPath == kept_.path) return;
  // True when the second column must appear or go. isHidden tells the column's own state, whereas
  // isVisible would also be false while the whole window is hidden.
  const bool layoutChanges = kept_.box->isHidden() != keptPath.empty();
  if (layoutChanges) {
    kept_.box->setHidden(keptPath.empty());
    // A window 640 wide grows to 1000, and a wider one is left alone. It does not shrink again
    // when the second picture goes.
    if (!keptPath.empty() && width() < kSideBySideWidth) resize(kSideBySideWidth, height());
    // The pictures are asked for at the sizes they get beside each other.
    layout()->activate();
  }
  if (!shown_ || layoutChanges || keptPath != kept_.path) {
    const QString name = DisplayText(platform::FileNameOf(keptPath));
    Show(kept_, keptPath,
         keptPath.empty() ? QString() : owner_.LoadText(beside_.captionId).replace("%s", name));
  }
  if (!shown_ || layoutChanges || path != own_.path)
    Show(own_, path, DisplayText(platform::FileNameOf(path)));
  shown_ = true;
}

// An empty path leaves the column blank. Tickets count from 1, so an awaited of 0 matches no
// delivery, not even one already queued for the former file.
void PreviewWindow::Show(Column& column, const std::string& path, const QString& name) {
  column.path = path;
  column.image->clear();
  column.name->setText(name);
  column.facts->clear();
  // A delivery for the file shown before is no longer awaited.
  column.awaited = 0;
  if (!path.empty()) Request(column);
}

// The slot makes this replace the column's earlier request. The picture on show stays until the
// new one arrives.
void PreviewWindow::Request(Column& column) {
  column.awaited = loader_.Request(column.path, column.image->size(), column.slot);
}

void PreviewWindow::ShowLoaded(std::uint64_t ticket, const QImage& image,
                               const PictureFacts& facts) {
  // A ticket matches one column at most, and a delivery that matches none is ignored. A null image
  // leaves the label blank, with the facts below it to say why.
  for (Column* column : {&own_, &kept_}) {
    if (ticket != column->awaited) continue;
    column->image->setPixmap(QPixmap::fromImage(image));
    column->facts->setText(FactsText(facts));
  }
}

// A read error stands alone, as nothing else is known of the picture then. Otherwise the size line
// comes first, if a header was read, and then the verdict; a file over the size limit has no pixel
// size and shows the verdict alone.
QString PreviewWindow::FactsText(const PictureFacts& facts) const {
  if (!facts.readError.empty()) return Text(facts.readError);
  const auto number = [](std::int64_t value) { return std::to_string(value); };
  QStringList lines;
  if (!facts.fullSize.isEmpty())
    lines << Text(platform::FillIn(
        owner_.LoadText(1773).toStdString(),
        {number(facts.fullSize.width()), number(facts.fullSize.height()), number(facts.bytes)}));
  if (facts.verdict.state == jpeg::PictureState::NotJpeg) {
    lines << owner_.LoadText(1768);
  } else if (facts.verdict.state == jpeg::PictureState::Damaged) {
    const std::string reason = owner_.LoadText(jpeg::VerdictTextId(facts.verdict)).toStdString();
    lines << Text(platform::FillIn(owner_.LoadText(1774).toStdString(), {reason}));
  }
  return lines.join('\n');
}

// Returning true keeps the plain space bar from the list, which would otherwise act on it as well.
// With a modifier held, the key reaches the list as usual.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    if (isVisible()) {
      hide();
    } else {
      Open();
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  // The preview answers as the list does, so that the user steps on without going back to it.
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
    hide();
  } else if (StepsThroughList(event->key())) {
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    // If the list moves its current line, currentItemChanged brings the preview along before this
    // call returns, so the local copy of the event is enough.
    QCoreApplication::sendEvent(list_, &copy);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A larger window deserves a sharper picture.
  if (!isVisible()) return;
  // Dragging the edge makes many requests, but each replaces the last in its column's slot, so the
  // superseded ones that have not begun are never decoded.
  for (Column* column : {&own_, &kept_})
    if (!column->path.empty()) Request(*column);
}

}  // namespace ui
