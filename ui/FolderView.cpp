/*
 * Three browsing controls that share raw byte paths, kept in the items' data. A move in the tree
 * goes through TDirectoryListBox::SetDirectory, which refills the list and emits DirectoryChanged;
 * the linked drive box then remembers the folder under its root and selects that root. Choosing a
 * root runs the other way, back into the tree's SetDirectory. The file list is not connected to
 * the tree here, so it has to be given its folder separately.
 */
#include "ui/FolderView.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

#include "platform/FileSystem.h"

namespace ui {
namespace {

// Items keep the undecoded bytes under this role, because decoding for display can lose bytes that
// are invalid in the local encoding, and the text could not be turned back into the path.
constexpr int kPathRole = Qt::UserRole;

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromBytes(const QVariant& value) {
  const QByteArray bytes = value.toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void SortByText(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return platform::CompareTextIgnoringCase(a, b) < 0;
  });
}

// "/a/b/" gives "/", "/a/", "/a/b/".
std::vector<std::string> AncestorsOf(const std::string& folder) {
  std::vector<std::string> chain;
  // The folder must end with the separator, or its last component is missing from the chain.
  for (std::size_t pos = folder.find('/'); pos != std::string::npos;
       pos = folder.find('/', pos + 1))
    chain.push_back(folder.substr(0, pos + 1));
  return chain;
}

std::vector<std::string> VisibleSubfolders(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::Folder && !entry.hidden) names.push_back(entry.name);
  }
  SortByText(names);
  return names;
}

}  // namespace

QString DisplayText(const std::string& bytes) { return QString::fromLocal8Bit(Bytes(bytes)); }

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::EnterItem);
}

bool TDirectoryListBox::SetDirectory(const std::string& path) {
  // The emptiness test guards front(), and a leading '/' is required because AncestorsOf starts
  // the chain there.
  if (path.empty() || path.front() != '/' || !platform::IsFolder(path)) return false;
  directory_ = platform::WithSeparator(path);
  Fill();
  emit DirectoryChanged();
  return true;
}

void TDirectoryListBox::Fill() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const std::vector<std::string> chain = AncestorsOf(directory_);
  int depth = 0;
  for (const auto& folder : chain) {
    // The trailing separator is cut off before asking for the name, so "/a/b/" is passed as
    // "/a/b". That cut would leave nothing of the root, which is therefore shown whole.
    const std::string name =
        depth == 0 ? folder : platform::FileNameOf(folder.substr(0, folder.size() - 1));
    // Passing this as parent appends the item and gives the list ownership. For "/a/b/" the chain
    // is indented by 0, 2 and 4 spaces, the subfolders by 6.
    auto* item = new QListWidgetItem(open, QString(depth * 2, ' ') + DisplayText(name), this);
    item->setData(kPathRole, Bytes(folder));
    ++depth;
  }
  // The last row is the current folder only until the subfolders are appended below.
  setCurrentRow(count() - 1);
  for (const auto& name : VisibleSubfolders(directory_)) {
    auto* item = new QListWidgetItem(closed, QString(depth * 2, ' ') + DisplayText(name), this);
    item->setData(kPathRole, Bytes(directory_ + name + '/'));
  }
}

void TDirectoryListBox::EnterItem(QListWidgetItem* item) {
  // FromBytes copies the path out first, since Fill deletes the item on the way.
  if (item) SetDirectory(FromBytes(item->data(kPathRole)));
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  // Row i of the box is roots_[i], which ChooseRoot and FollowTree both rely on; the roots are
  // read once, here.
  roots_ = platform::FileSystemRoots();
  // A long mount point must not widen the folder view's left pane.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(1);
  const QIcon drive = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const auto& root : roots_) addItem(drive, DisplayText(root));
  connect(this, &QComboBox::activated, this, &TDriveComboBox::ChooseRoot);
}

void TDriveComboBox::Link(TDirectoryListBox* tree) {
  tree_ = tree;
  connect(tree_, &TDirectoryListBox::DirectoryChanged, this, &TDriveComboBox::FollowTree);
  FollowTree();
}

std::string TDriveComboBox::RootOf(const std::string& folder) const {
  std::string best = "/";
  for (const auto& root : roots_) {
    // The longest matching root wins: with "/" and "/mnt/", the folder "/mnt/a/" yields "/mnt/"
    // and "/home/" yields "/".
    if (folder.rfind(root, 0) == 0 && root.size() > best.size()) best = root;
  }
  return best;
}

void TDriveComboBox::FollowTree() {
  if (tree_->Directory().empty()) return;
  const std::string root = RootOf(tree_->Directory());
  lastFolderOfRoot_[root] = tree_->Directory();
  const auto it = std::find(roots_.begin(), roots_.end(), root);
  // Setting the index from code does not emit activated, so ChooseRoot is not triggered in return.
  if (it != roots_.end()) setCurrentIndex(static_cast<int>(it - roots_.begin()));
}

void TDriveComboBox::ChooseRoot(int index) {
  if (index < 0 || !tree_) return;
  const std::string& root = roots_[static_cast<std::size_t>(index)];
  const auto last = lastFolderOfRoot_.find(root);
  // A remembered folder that no longer exists makes SetDirectory return false, and the root itself
  // is shown instead.
  if (last == lastFolderOfRoot_.end() || !tree_->SetDirectory(last->second))
    tree_->SetDirectory(root);
}

TFileListBox::TFileListBox(const std::string& mask, QWidget* parent)
    : QListWidget(parent), mask_(mask) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (popupMenu_) popupMenu_->popup(viewport()->mapToGlobal(at));
  });
}

namespace {

// Takes an event of the right button alone, which the context menu answers.
bool TakenByRightButton(QMouseEvent* event, Qt::MouseButtons buttons) {
  // Equality, not a bit test: a move with left and right held together still reaches the list.
  if (buttons != Qt::RightButton) return false;
  event->accept();
  return true;
}

}  // namespace

void TFileListBox::mousePressEvent(QMouseEvent* event) {
  if (!TakenByRightButton(event, event->button())) QListWidget::mousePressEvent(event);
}

void TFileListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!TakenByRightButton(event, event->button())) QListWidget::mouseReleaseEvent(event);
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!TakenByRightButton(event, event->button())) QListWidget::mouseDoubleClickEvent(event);
}

void TFileListBox::mouseMoveEvent(QMouseEvent* event) {
  // A move event has no causing button, so the held buttons are tested.
  if (!TakenByRightButton(event, event->buttons())) QListWidget::mouseMoveEvent(event);
}

void TFileListBox::SetDirectory(const std::string& folder) {
  // Emptying the list first leaves Update no selection to carry over to equal names in the new
  // folder.
  clear();
  directory_ = platform::WithSeparator(folder);
  Update();
}

void TFileListBox::Update() {
  // Must be read before clear(), which deletes the items holding the selection.
  const std::vector<std::string> selected = SelectedNames();
  clear();
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(directory_, entries);
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::File && !entry.hidden &&
        platform::MatchesMask(entry.name, mask_))
      names.push_back(entry.name);
  }
  SortByText(names);
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const auto& name : names) {
    auto* item = new QListWidgetItem(icon, DisplayText(name), this);
    item->setData(kPathRole, Bytes(name));
  }
  SelectNames(selected);
}

void TFileListBox::SelectNames(const std::vector<std::string>& names) {
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* entry = item(row);
    entry->setSelected(std::find(names.begin(), names.end(), NameOf(entry)) != names.end());
  }
}

std::vector<std::string> TFileListBox::SelectedNames() const {
  std::vector<std::string> names;
  for (int row = 0; row < count(); ++row) {
    if (item(row)->isSelected()) names.push_back(NameOf(item(row)));
  }
  return names;
}

std::string TFileListBox::NameOf(const QListWidgetItem* entry) const {
  return entry ? FromBytes(entry->data(kPathRole)) : std::string();
}

}  // namespace ui
