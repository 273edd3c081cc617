/*
 * Makes a randomly named folder that lives as long as its TempDir, and gives the tests file
 * helpers that take UTF-8 strings. Those helpers turn their strings into paths through Utf8Path.
 * Failure to open a file for reading or to write one throws, while Exists and NamesIn answer with
 * false or an empty list.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// Paths are UTF-8 throughout, as the program holds them; on Windows a plain string would be taken
// in the ANSI code page.
fs::path Utf8Path(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8Name(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

TempDir::TempDir() {
  std::mt19937_64 random{std::random_device{}()};
  // create_directory gives false for a folder that already exists, so a name in use leads to
  // another draw instead of a shared folder. path_ stays empty until a folder was made, which also
  // ends the loop.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path folder =
        fs::temp_directory_path() / ("morvalen-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    if (fs::create_directory(folder, error))
      path_ = folder.string() + static_cast<char>(fs::path::preferred_separator);
  }
  if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Setting permissions follows a symbolic link and would change its target, which may lie
    // outside this folder.
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(Utf8Path(path).parent_path());
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // An empty file inserts nothing and sets the failbit of content, but str() still gives the empty
  // string.
  content << in.rdbuf();
  return content.str();
}

bool Exists(const std::string& path) {
  std::error_code error;
  // The link itself is looked at, not its target, so a dangling symbolic link exists.
  return fs::symlink_status(Utf8Path(path), error).type() != fs::file_type::not_found && !error;
}

void MakeFolders(const std::string& path) { fs::create_directories(Utf8Path(path)); }

void MakeReadOnly(const std::string& path) {
  // Without an option the permissions are replaced, so write and execute bits go too.
  fs::permissions(Utf8Path(path),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;  // a folder that is not there holds no names
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(folder), error))
    names.push_back(Utf8Name(entry.path()));
  // The order in which a directory is iterated is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
