// The trash that tests delete into, inside a temporary home folder.
#pragma once

#include <map>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

// HOME and XDG_DATA_HOME point at a temporary folder for the whole test program: GIO reads them
// once, at its first use, so the form test entries take it first thing and an engine test file
// calls Get() while it is being initialised, before any test runs.
class TrashHome {
 public:
  static const TrashHome& Get();

  const std::string& Home() const { return home_.Path(); }
  // The trash folder of the home file system, ending with the separator.
  std::string TrashDir() const { return home_ / "data/Trash/"; }
  // What the trash of `trashDir` holds: the old path each info file names, with the content of
  // the trashed file stored under it.
  static std::multimap<std::string, std::string> Contents(const std::string& trashDir);
  std::multimap<std::string, std::string> Contents() const { return Contents(TrashDir()); }
  // Whether the home trash holds a file of that old path and content.
  bool Holds(const std::string& oldPath, const std::string& bytes) const;
  // Whether the home trash holds a file of that old path.
  bool Holds(const std::string& oldPath) const { return Contents().count(oldPath) > 0; }

 private:
  TrashHome();
  TempDir home_;
};

}  // namespace testsupport
