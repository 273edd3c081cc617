/*
 * Points the home trash into a temporary folder through the environment, and reads trash folders
 * back so that tests can check them. Contents pairs the info files with the trashed files of the
 * same name, and Holds searches those pairs for an old path and its bytes. Nothing is cached, so a
 * call sees the trash as it is then.
 */
#include "support/TrashHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// The trash info format stores the path percent-encoded.
std::string PercentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two characters after it is kept as it stands. In "a%20b" the sign is
    // at i = 1, and the result is "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string PathOfInfo(const fs::path& infoFile) {
  std::ifstream in(infoFile);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Path=", 0) == 0) return PercentDecoded(line.substr(5));
  }
  return {};
}

}  // namespace

TrashHome::TrashHome() {
  setenv("HOME", home_.Path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
}

const TrashHome& TrashHome::Get() {
  // Built by the first call, which sets the environment once; the folder is removed at program
  // exit.
  static const TrashHome home;
  return home;
}

std::multimap<std::string, std::string> TrashHome::Contents(const std::string& trashDir) {
  std::multimap<std::string, std::string> contents;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(trashDir + "info", ec)) {
    if (entry.path().extension() != ".trashinfo") continue;
    // stem() drops only the last extension: a.jpg.trashinfo belongs to files/a.jpg.
    const std::string stored = trashDir + "files/" + entry.path().stem().string();
    // The trash of a mount's top folder names its files relative to that folder.
    std::string oldPath = PathOfInfo(entry.path());
    // trashDir ends with a separator, so the first parent_path() only strips that. From
    // "/mnt/.Trash-1000/" the second gives "/mnt", and "b/a.jpg" becomes "/mnt/b/a.jpg".
    if (!oldPath.empty() && oldPath.front() != '/')
      oldPath = fs::path(trashDir).parent_path().parent_path().string() + "/" + oldPath;
    contents.emplace(oldPath, Exists(stored) ? ReadBytes(stored) : "<missing>");
  }
  return contents;
}

}  // namespace testsupport

namespace testsupport {

bool TrashHome::Holds(const std::string& oldPath, const std::string& bytes) const {
  const auto contents = Contents();
  // Files trashed from the same old path share a key, so the bytes of all of them are compared.
  const auto [first, last] = contents.equal_range(oldPath);
  for (auto it = first; it != last; ++it) {
    if (it->second == bytes) return true;
  }
  return false;
}

}  // namespace testsupport
