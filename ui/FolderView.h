// The folder view's three linked controls: drive box → folder tree → file list.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <map>
#include <string>
#include <vector>

class QMenu;

namespace ui {

// The path from the root down to the current folder, then the current folder's subfolders
// (hidden ones and links left out). A double click on an entry makes it the current folder.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  // The current folder, ending with the separator.
  const std::string& Directory() const { return directory_; }
  // False (and nothing changes) when the path is no folder.
  bool SetDirectory(const std::string& path);
  // Re-reads the current folder's subfolders.
  void Update() { Fill(); }

 signals:
  void DirectoryChanged();

 private:
  void Fill();
  void EnterItem(QListWidgetItem* item);

  std::string directory_;
};

// The roots to choose from; choosing one shows, in the linked tree, the folder last visited
// below that root.
class TDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  void Link(TDirectoryListBox* tree);

 private:
  void FollowTree();
  void ChooseRoot(int index);
  std::string RootOf(const std::string& folder) const;

  TDirectoryListBox* tree_ = nullptr;
  std::vector<std::string> roots_;
  std::map<std::string, std::string> lastFolderOfRoot_;
};

// The files of one folder whose names match a mask; several can be selected.
class TFileListBox : public QListWidget {
  Q_OBJECT
 public:
  TFileListBox(const std::string& mask, QWidget* parent = nullptr);
  void SetDirectory(const std::string& folder);
  const std::string& Directory() const { return directory_; }
  // Re-reads the folder; the entries still there stay selected.
  void Update();
  // Selects the entries of these names, and only them.
  void SelectNames(const std::vector<std::string>& names);
  // The names of the selected entries, in list order, byte for byte as the folder gave them.
  std::vector<std::string> SelectedNames() const;
  std::string NameOf(const QListWidgetItem* item) const;
  // The context menu; none while null.
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
  QMenu* PopupMenu() const { return popupMenu_; }

 protected:
  // The right button only opens the context menu: the menu works on the files the user chose.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::string mask_;
  std::string directory_;
  QMenu* popupMenu_ = nullptr;
};

// Text of a byte path for showing; the bytes themselves travel in the items' data.
QString DisplayText(const std::string& bytes);

}  // namespace ui
