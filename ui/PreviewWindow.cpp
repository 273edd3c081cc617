#include "ui/PreviewWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/FileSystem.h"
#include "ui/Dialogs.h"
#include "ui/FolderView.h"

namespace ui {
namespace {

// The one slot of the loader: each line stepped to replaces the last.
constexpr int kPreviewSlot = 0;

bool StepsThroughList(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

}  // namespace

PreviewWindow::PreviewWindow(DialogOwner& owner, QListWidget* list, PathOfLine pathOf)
    : QWidget(owner.Window(), Qt::Tool),
      owner_(owner),
      list_(list),
      pathOf_(std::move(pathOf)),
      loader_(2, this) {
  setObjectName("PreviewWindow");
  auto* layout = new QVBoxLayout(this);
  image_ = new QLabel(this);
  image_->setObjectName("Image_Preview");
  image_->setAlignment(Qt::AlignCenter);
  image_->setMinimumSize(160, 120);
  image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  name_ = new QLabel(this);
  name_->setObjectName("Label_PreviewName");
  facts_ = new QLabel(this);
  facts_->setObjectName("Label_PreviewFacts");
  facts_->setWordWrap(true);
  layout->addWidget(image_, 1);
  layout->addWidget(name_);
  layout->addWidget(facts_);
  resize(640, 540);
  connect(&loader_, &PictureLoader::Loaded, this, &PreviewWindow::ShowLoaded);
  connect(list_, &QListWidget::currentItemChanged, this, [this] {
    if (isVisible()) ShowCurrentLine();
  });
  list_->installEventFilter(this);
  ApplyLanguage();
}

void PreviewWindow::Open() {
  show();
  raise();
  ShowCurrentLine();
}

void PreviewWindow::ApplyLanguage() {
  setWindowTitle(owner_.LoadText(1772));
  shownPath_.clear();
  if (isVisible()) ShowCurrentLine();
}

void PreviewWindow::ShowCurrentLine() {
  const std::string path = pathOf_(list_->currentItem());
  if (path == shownPath_) return;
  shownPath_ = path;
  image_->clear();
  name_->setText(DisplayText(platform::FileNameOf(path)));
  facts_->clear();
  if (path.empty()) {
    loader_.CancelAll();
    return;
  }
  awaited_ = loader_.Request(path, image_->size(), kPreviewSlot);
}

void PreviewWindow::ShowLoaded(std::uint64_t ticket, const QImage& image,
                               const PictureFacts& facts) {
  if (ticket != awaited_) return;
  image_->setPixmap(QPixmap::fromImage(image));
  facts_->setText(FactsText(facts));
}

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
    QCoreApplication::sendEvent(list_, &copy);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A larger window deserves a sharper picture.
  if (isVisible() && !shownPath_.empty())
    awaited_ = loader_.Request(shownPath_, image_->size(), kPreviewSlot);
}

}  // namespace ui
