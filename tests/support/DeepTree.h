// A chain of folders deeper than a path can name, made and removed relative to the folders'
// descriptors, since paths that long cannot be used.
#pragma once

#include <string>

namespace testsupport {

class DeepTree {
 public:
  // `levels` folders named `name`, each inside the one before, in the folder `root`.
  DeepTree(const std::string& root, const std::string& name, int levels);
  // Removes the chain and everything put into it, whatever was removed of it meanwhile.
  ~DeepTree();
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // The path of the folder `level` folders down (0: the root), ending with the separator.
  std::string Folder(int level) const;
  // The deepest level whose folder path the system still takes.
  int DeepestOpenable() const;
  // Writes a file into the folder of that level.
  void WriteAt(int level, const std::string& fileName, const std::string& bytes) const;
  // Makes a folder (with the given parents) inside the folder of that level.
  void MakeFolderAt(int level, const std::string& relative) const;

 private:
  // A descriptor of the folder of that level; the caller closes it.
  int OpenLevel(int level) const;

  std::string root_;
  std::string name_;
  int levels_;
};

}  // namespace testsupport
