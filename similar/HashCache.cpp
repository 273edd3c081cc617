/*
 * Keeps picture signatures in an SQLite database, keyed by a file's device and inode, so that an
 * unchanged picture need not be hashed again. Opening checks the file's marks and soundness, then
 * prepares one statement for Find and one for Store, which both reuse. SQLite's results mostly
 * pass through Succeeded, which notes the error and, on damage, has Rebuild replace the database
 * in the middle of the call. The handle and statements may therefore be new or null afterwards.
 * With null ones, Find reports a miss and Store does nothing. Begin and Commit put many stores
 * into one transaction.
 */
#include "similar/HashCache.h"

#include "platform/FileStatus.h"

#include <sqlite3.h>

#include <cstring>
#include <initializer_list>

namespace similar {
namespace {

// Marks the file as this program's cache ("MRVH"), and its layout.
constexpr int kApplicationId = 0x4D525648;
// Goes up with any change to kCreate: Open turns down a file with another number, and the
// constructor then has it rebuilt empty.
constexpr int kLayout = 2;

// A plain table with an index of its own: rows of the small copy's size would not fit the pages
// of a table clustered by its key and take a page of overflow each.
constexpr const char* kCreate =
    "CREATE TABLE pictures(device INTEGER NOT NULL, inode INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " version INTEGER NOT NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL,"
    " changed INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,"
    " hashes BLOB NOT NULL, sum INTEGER NOT NULL, thumb BLOB NOT NULL, thumb_sum INTEGER NOT NULL);"
    " CREATE UNIQUE INDEX pictures_by_file ON pictures(device, inode, kind)";
// The small copy comes last, so that a lookup without it leaves its pages unread.
constexpr const char* kFind =
    "SELECT version, size, modified, changed, width, height, hashes, sum, thumb, thumb_sum"
    " FROM pictures WHERE device = ?1 AND inode = ?2 AND kind = ?3";
// The unique index makes this replace the row of the same device, inode and kind. The values
// follow the column order of kCreate, and Store binds them in that order.
constexpr const char* kStore =
    "INSERT OR REPLACE INTO pictures VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "?13)";

// FNV-1a over the bytes of the values.
class CheckSum {
 public:
  CheckSum& Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The product wraps modulo 2^64. Any change here makes the stored sums disagree, so that the
    // first lookup of an unchanged picture counts as damage.
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ULL;
    return *this;
  }
  CheckSum& Add(std::int64_t number) { return Add(&number, sizeof number); }
  // As stored: SQLite keeps signed 64-bit integers.
  std::int64_t Value() const { return static_cast<std::int64_t>(value_); }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

// Takes in the device and inode too, so that a row that ends up under another file's key fails the
// check.
std::int64_t RowSum(const platform::FileIdentity& file, const PictureSignature& s) {
  CheckSum sum;
  for (const std::int64_t value :
       {static_cast<std::int64_t>(file.device), static_cast<std::int64_t>(file.inode),
        std::int64_t{kHashKind}, std::int64_t{kHashVersion}, file.size, file.modifiedNs,
        file.changedNs, std::int64_t{s.width}, std::int64_t{s.height}})
    sum.Add(value);
  return sum.Add(s.hashes.data(), sizeof s.hashes).Value();
}

std::int64_t ThumbSum(const Thumb& thumb) {
  return CheckSum().Add(thumb.data(), thumb.size()).Value();
}

// Extended codes carry the primary one in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xFF gives 11, SQLITE_CORRUPT. A busy database or a full disk is not damage and costs no rows.
bool IsDamage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

int Bind(sqlite3_stmt* statement, int index, std::int64_t value) {
  return sqlite3_bind_int64(statement, index, value);
}

}  // namespace

HashCache::HashCache(const std::string& path) : path_(path) {
  if (!Open()) Rebuild();
}

// Closing with a transaction open would roll back the rows stored since Begin.
HashCache::~HashCache() {
  if (inTransaction_) Commit();
  Close();
}

bool HashCache::Open() {
  if (!Succeeded(sqlite3_open_v2(path_.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr),
                 SQLITE_OK))
    return false;
  // Waits up to five seconds for another program's lock before a call fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_extended_result_codes(db_, 1);
  int applicationId = -1, layout = -1, tables = -1;
  bool checked = false;
  // A query that gives no row leaves rc at SQLITE_DONE and so counts as failed, with value
  // untouched.
  auto readInt = [this](const char* sql, int& value) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
      value = sqlite3_column_int(statement, 0);
      rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return Succeeded(rc, SQLITE_OK);
  };
  if (!readInt("PRAGMA application_id", applicationId) || !readInt("PRAGMA user_version", layout) ||
      !readInt("SELECT count(*) FROM sqlite_master", tables))
    return false;
  // A file just created has both marks at 0 and no tables. The table count tells it from another
  // program's database that never set the marks.
  if (applicationId == 0 && layout == 0 && tables == 0) {
    // One transaction, so an interrupted creation leaves no table without its marks.
    const std::string create = std::string("BEGIN; ") + kCreate +
                               "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kLayout) + "; COMMIT";
    if (!Succeeded(sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK))
      return false;
  } else if (applicationId != kApplicationId || layout != kLayout) {
    lastError_ = "not a hash cache of this layout";
    return false;
  } else {
    // The check gives the single row "ok" or a list of problems, so the first row is enough. It
    // covers the database's structure; the sums in each row cover the values.
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &statement, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* answer = sqlite3_column_text(statement, 0);
      checked = answer != nullptr && std::strcmp(reinterpret_cast<const char*>(answer), "ok") == 0;
    }
    sqlite3_finalize(statement);
    if (!checked) {
      lastError_ = "the database check failed";
      return false;
    }
  }
  return Prepare();
}

bool HashCache::Prepare() {
  return Succeeded(sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr),
                   SQLITE_OK) &&
         Succeeded(sqlite3_prepare_v2(db_, kFind, -1, &find_, nullptr), SQLITE_OK) &&
         Succeeded(sqlite3_prepare_v2(db_, kStore, -1, &store_, nullptr), SQLITE_OK);
}

// The statements go first, as sqlite3_close refuses a connection that still has some. Null
// pointers are accepted throughout, so this also suits a half-opened or already closed cache.
void HashCache::Close() {
  sqlite3_finalize(find_);
  sqlite3_finalize(store_);
  find_ = store_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
  inTransaction_ = false;
}

// Drops all rows and any open transaction; stores after it commit one by one until the next Begin.
void HashCache::Rebuild() {
  ++rebuilds_;
  Close();
  if (path_ != kCacheInMemory) {
    // A journal left behind under the old name could be played back into the new database.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      platform::RemoveFile(path_ + suffix);
  }
  if (Open()) return;
  // A folder that cannot hold the file still gets a search, with hashes kept for this run only.
  Close();
  path_ = kCacheInMemory;
  if (!Open()) Close();
}

bool HashCache::Succeeded(int rc, int expected) {
  if (rc == expected) return true;
  // Read before Rebuild, which closes the handle the text comes from.
  lastError_ = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  // find_ is still null while Open checks the marks and creates the table, so damage met there is
  // left to Open's caller and does not start a rebuild inside another.
  if (IsDamage(rc) && db_ != nullptr && find_ != nullptr) Rebuild();
  return false;
}

std::optional<PictureSignature> HashCache::Find(const platform::FileIdentity& file,
                                                bool withThumb) {
  if (find_ == nullptr) return std::nullopt;
  Bind(find_, 1, static_cast<std::int64_t>(file.device));
  Bind(find_, 2, static_cast<std::int64_t>(file.inode));
  Bind(find_, 3, kHashKind);
  PictureSignature signature;
  const Row row = ReadRow(file, withThumb, signature);
  // Left stepped, the statement would hold the database's read lock against other programs.
  sqlite3_reset(find_);
  // Damage that SQLite itself reports was already handled in Succeeded and arrives here as
  // Missing, so the cache is not rebuilt twice. A stale row stays until Store replaces it.
  if (row == Row::Damaged) Rebuild();
  if (row != Row::Sound) return std::nullopt;
  return signature;
}

HashCache::Row HashCache::ReadRow(const platform::FileIdentity& file, bool withThumb,
                                  PictureSignature& signature) {
  const int rc = sqlite3_step(find_);
  // SQLITE_DONE is tested first: having no row is an ordinary miss and must not set lastError_.
  if (rc == SQLITE_DONE || !Succeeded(rc, SQLITE_ROW)) return Row::Missing;
  if (sqlite3_column_int(find_, 0) != kHashVersion || sqlite3_column_int64(find_, 1) != file.size ||
      sqlite3_column_int64(find_, 2) != file.modifiedNs ||
      sqlite3_column_int64(find_, 3) != file.changedNs)
    return Row::Stale;
  // Read as 64 bits so that a damaged value is refused, not cut down: 4294967297 would otherwise
  // pass as 1.
  const std::int64_t width = sqlite3_column_int64(find_, 4),
                     height = sqlite3_column_int64(find_, 5);
  const void* hashes = sqlite3_column_blob(find_, 6);
  if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX || hashes == nullptr ||
      sqlite3_column_bytes(find_, 6) != static_cast<int>(sizeof signature.hashes))
    return Row::Damaged;
  signature.width = static_cast<std::uint32_t>(width);
  signature.height = static_cast<std::uint32_t>(height);
  // Copied out because the blob's memory lasts only until the statement is stepped again or reset.
  std::memcpy(signature.hashes.data(), hashes, sizeof signature.hashes);
  if (sqlite3_column_int64(find_, 7) != RowSum(file, signature)) return Row::Damaged;
  if (!withThumb) return Row::Sound;
  const void* thumb = sqlite3_column_blob(find_, 8);
  if (thumb == nullptr ||
      sqlite3_column_bytes(find_, 8) != static_cast<int>(signature.thumb.size()))
    return Row::Damaged;
  std::memcpy(signature.thumb.data(), thumb, signature.thumb.size());
  return sqlite3_column_int64(find_, 9) == ThumbSum(signature.thumb) ? Row::Sound : Row::Damaged;
}

void HashCache::Store(const platform::FileIdentity& file, const PictureSignature& signature) {
  if (store_ == nullptr) return;
  sqlite3_reset(store_);
  int index = 1;
  for (const std::int64_t value :
       {static_cast<std::int64_t>(file.device), static_cast<std::int64_t>(file.inode),
        std::int64_t{kHashKind}, std::int64_t{kHashVersion}, file.size, file.modifiedNs,
        file.changedNs, std::int64_t{signature.width}, std::int64_t{signature.height}})
    Bind(store_, index++, value);
  // SQLITE_STATIC makes SQLite read the caller's memory without a copy, which holds because the
  // step comes before this method returns.
  sqlite3_bind_blob(store_, index++, signature.hashes.data(), sizeof signature.hashes,
                    SQLITE_STATIC);
  Bind(store_, index++, RowSum(file, signature));
  sqlite3_bind_blob(store_, index++, signature.thumb.data(),
                    static_cast<int>(signature.thumb.size()), SQLITE_STATIC);
  Bind(store_, index++, ThumbSum(signature.thumb));
  Succeeded(sqlite3_step(store_), SQLITE_DONE);
  // Succeeded may have rebuilt the cache, leaving store_ null or newly prepared; the row is then
  // not stored again.
  if (store_ != nullptr) sqlite3_reset(store_);
}

void HashCache::Begin() {
  if (db_ != nullptr && !inTransaction_)
    inTransaction_ = Succeeded(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
}

void HashCache::Commit() {
  if (db_ == nullptr || !inTransaction_) return;
  inTransaction_ = false;
  Succeeded(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

}  // namespace similar
