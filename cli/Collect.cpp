/*
 * Turns the paths of a command line into one list of files without repeats. CollectWorkList first
 * classifies each path through KindOf, whose PathError ends the job, then gathers the files path
 * by path and drops those whose canonical key is already taken. A folder that cannot be read is
 * only reported to the context.
 */
#include "cli/Collect.h"

#include <unordered_set>

#include "app/WorkList.h"
#include "cli/Output.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"

namespace cli {
namespace {

platform::EntryKind KindOf(const std::string& path, std::int32_t languageOffset) {
  const std::optional<platform::FileStatus> status = platform::StatusOf(path);
  if (!status) throw PathError(MissingPathText(path, languageOffset));
  // Tested before the kind, so a link is refused whatever kind the status gives.
  if (status->link) throw PathError(Message(1635, languageOffset, {path}));
  if (status->kind != platform::EntryKind::Other) return status->kind;
  throw PathError(Message(1636, languageOffset, {path}));
}

// The path by which a collected file is known whatever way it was reached: the real path of the
// folder it was found through, followed by the rest of its path.
std::string CanonicalFolder(const std::string& folder) {
  const std::string resolved = platform::CanonicalPath(folder);
  // A folder that cannot be resolved keeps its spelling as the key, so overlaps are then found
  // only between equal spellings.
  return resolved.empty() ? folder : platform::WithSeparator(resolved);
}

}  // namespace

void RequireFolder(const std::string& path, std::int32_t languageOffset) {
  if (KindOf(path, languageOffset) != platform::EntryKind::Folder)
    throw PathError(Message(1637, languageOffset, {path}));
}

std::string FolderNotReadText(const std::string& folder, std::int32_t languageOffset) {
  std::string text = Text(1650, languageOffset, "Folder %s cannot be read");
  const std::size_t placeholder = text.find("%s");
  // A text without the placeholder is returned as it stands, without the folder's name.
  if (placeholder != std::string::npos) text.replace(placeholder, 2, folder);
  return text;
}

std::vector<std::string> CollectWorkList(const Context& context) {
  const Options& o = context.options;
  std::vector<platform::EntryKind> kinds;
  for (const std::string& path : o.paths) kinds.push_back(KindOf(path, o.languageOffset));
  std::vector<std::string> workList;
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < o.paths.size(); ++i) {
    const bool isFile = kinds[i] == platform::EntryKind::File;
    const std::string folder =
        isFile ? platform::FolderOf(o.paths[i]) : platform::WithSeparator(o.paths[i]);
    std::vector<std::string> found;
    std::vector<std::string> foldersNotRead;
    if (isFile) {
      found.push_back(o.paths[i]);
    } else if (o.recursive) {
      app::CollectJpegTree(folder, found, &foldersNotRead, o.hidden);
    } else {
      app::CollectJpegFolder(folder, found, &foldersNotRead);
    }
    for (const std::string& notRead : foldersNotRead) context.FolderNotRead(notRead);
    // A bare name such as "x.jpg" can have an empty folder part; "./" lets it share a key with the
    // same file found through its folder.
    const std::string canonical = CanonicalFolder(folder.empty() ? "./" : folder);
    for (std::string& path : found) {
      // The key swaps the folder as typed for its real path, so each found path must begin with
      // `folder`: "b/x.jpg" and "a/../b/x.jpg" both become "/real/b/x.jpg". The first spelling
      // reached stays in the list.
      if (taken.insert(canonical + path.substr(folder.size())).second)
        workList.push_back(std::move(path));
    }
  }
  return workList;
}

}  // namespace cli
