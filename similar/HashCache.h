// The hashes of pictures kept between runs, in a small database in the program's folder, so that
// a second search of an unchanged folder reads no picture.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "similar/PictureHash.h"

struct sqlite3;
struct sqlite3_stmt;

namespace similar {

inline constexpr const char* kHashCacheFileName = "MorvalenHashes.sqlite";
// A database of the cache's layout that lives only as long as the object.
inline constexpr const char* kCacheInMemory = ":memory:";

// A picture's row is found by its device and inode and used only while the file's size and times
// (modification and change) are those it was hashed at, and its hash kind and version are this
// program's. Each row carries a check sum of its values; a file that is not a database of this
// layout, fails the database's own check or a row's sum is removed and begun anew: nothing read
// from it is trusted until it passes.
class HashCache {
 public:
  explicit HashCache(const std::string& path);
  ~HashCache();
  HashCache(const HashCache&) = delete;
  HashCache& operator=(const HashCache&) = delete;

  // The signature stored for the file as it is now; nothing when there is none that still holds.
  // With `withThumb` false the small copy is left empty, which saves reading it.
  std::optional<PictureSignature> Find(const platform::FileIdentity& file, bool withThumb);
  // Stores (or replaces) the signature of the file. Several stores are best put between Begin
  // and Commit, which writes them in one transaction.
  void Store(const platform::FileIdentity& file, const PictureSignature& signature);
  void Begin();
  void Commit();

  // How often the file was found damaged and begun anew since the cache was opened.
  int Rebuilds() const { return rebuilds_; }
  // Why the last database call failed; empty while none has.
  const std::string& LastError() const { return lastError_; }

 private:
  enum class Row { Missing, Stale, Damaged, Sound };
  // Reads the row the find statement was bound to into `signature`.
  Row ReadRow(const platform::FileIdentity& file, bool withThumb, PictureSignature& signature);
  bool Open();
  bool Prepare();
  void Close();
  // Removes the damaged file and opens an empty one in its place.
  void Rebuild();
  // True when `rc` is a success; notes the failure otherwise, and rebuilds a damaged file.
  bool Succeeded(int rc, int expected);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* store_ = nullptr;
  bool inTransaction_ = false;
  int rebuilds_ = 0;
  std::string lastError_;
};

}  // namespace similar
