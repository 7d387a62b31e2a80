/*
 * Keeps thumbnails in one SQLite table through a single connection owned by the cache object.
 * Opening makes the folder, the file and the table; after that, lookups and stores each run as one
 * transaction over a whole batch, reusing prepared statements from photo to photo. The statements
 * share the numbering of their key parameters, so one binding routine serves them all. SQLite's
 * error text is captured before any rollback, because the next call on the connection replaces it.
 */
#include <sqlite3.h>

#include "cache/cache.h"
#include "thumbnail/thumbnail.h"

namespace photo_scorer {

namespace {

// How the photos of the kept thumbnails were turned: by their Exif orientation.
constexpr const char* kUprightTurn = "upright";
// How long a statement waits for another program's lock on the file.
constexpr int kBusyTimeoutMs = 5000;

// The path is a BLOB, so it is compared byte for byte and need not be valid UTF-8. Only the
// capture time may be NULL, which stands for a photo that gives none.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS thumbnails("
    "path BLOB NOT NULL, mtime_ns INTEGER NOT NULL, turn TEXT NOT NULL,"
    "orientation INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,"
    "jpeg BLOB NOT NULL, difference_hash INTEGER NOT NULL, capture_time_ns INTEGER,"
    "PRIMARY KEY(path, mtime_ns, turn))";
constexpr const char* kFind =
    "SELECT orientation, width, height, jpeg, difference_hash, capture_time_ns "
    "FROM thumbnails WHERE path = ?1 AND mtime_ns = ?2 AND turn = ?3";
// Keeps a row of the same modification time, which kStore then replaces through the primary key.
constexpr const char* kForgetOthers =
    "DELETE FROM thumbnails WHERE path = ?1 AND turn = ?3 AND mtime_ns <> ?2";
constexpr const char* kStore =
    "INSERT OR REPLACE INTO thumbnails(path, mtime_ns, turn, orientation, width, height, jpeg,"
    " difference_hash, capture_time_ns) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// One prepared statement, finalised when it goes away.
class Statement {
 public:
  // If preparing fails the statement stays null: finalising it does nothing, and the first
  // sqlite3_step on it returns an error, which is where callers notice.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }

  // Binds the photo's key as ?1, ?2 and ?3.
  void bindKey(const ThumbnailCache::PhotoKey& key) {
    // A statement that has been stepped must be reset before it takes new bindings. The reset
    // keeps the old values, so a caller must bind every parameter again for each photo.
    sqlite3_reset(statement_);
    sqlite3_bind_blob(statement_, 1, key.path.data(), static_cast<int>(key.path.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement_, 2, key.mtimeNs);
    sqlite3_bind_text(statement_, 3, kUprightTurn, -1, SQLITE_STATIC);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

struct ThumbnailCache::Database {
  sqlite3* db = nullptr;
  std::string path;
  // SQLite refuses to close a connection with unfinalised statements; the Statement objects here
  // are locals of the cache's methods, so they are gone by then.
  ~Database() { sqlite3_close(db); }

  Error failure(const std::string& doing) const {
    return Error("thumbnail cache '" + path + "': " + doing + ": " + sqlite3_errmsg(db));
  }
  Status execute(const char* sql, const char* doing) const {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return std::unexpected(failure(doing));
    }
    return {};
  }
};

Result<ThumbnailCache> ThumbnailCache::open(const std::string& path) {
  // SQLite creates a missing file but not a missing folder, so the folder comes first.
  if (Status made = makeDirectories(directoryOf(path), 0700); !made) {
    return std::unexpected(Error::wrap("thumbnail cache: ", made.error()));
  }
  auto database = std::make_unique<Database>();
  database->path = path;
  // A failed open normally still yields a handle, which failure() reads the reason from and the
  // destructor closes. NOMUTEX drops SQLite's own locking of the connection, hence the rule of one
  // thread at a time.
  if (sqlite3_open_v2(path.c_str(), &database->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return std::unexpected(database->failure("cannot open"));
  }
  sqlite3_busy_timeout(database->db, kBusyTimeoutMs);
  if (auto made = database->execute(kSchema, "cannot create its table"); !made) {
    return std::unexpected(made.error());
  }
  return ThumbnailCache(std::move(database));
}

ThumbnailCache::ThumbnailCache(std::unique_ptr<Database> database)
    : database_(std::move(database)) {}
// Defined here, where Database is complete, as the unique_ptr needs that to delete it. A
// moved-from cache has no database and may only be assigned to or destroyed.
ThumbnailCache::ThumbnailCache(ThumbnailCache&&) noexcept = default;
ThumbnailCache& ThumbnailCache::operator=(ThumbnailCache&&) noexcept = default;
ThumbnailCache::~ThumbnailCache() = default;

Result<std::vector<std::optional<StoredThumbnail>>> ThumbnailCache::findAll(
    std::span<const PhotoKey> photos) {
  // One slot for each photo, in the order asked; a slot stays empty when no row matches.
  std::vector<std::optional<StoredThumbnail>> found(photos.size());
  if (auto begun = database_->execute("BEGIN", "cannot read"); !begun) {
    return std::unexpected(begun.error());
  }
  Statement find(database_->db, kFind);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    find.bindKey(photos[i]);
    int step = sqlite3_step(find.get());
    if (step == SQLITE_DONE) continue;
    if (step != SQLITE_ROW) {
      // Taken before the rollback, which would overwrite SQLite's message.
      Error error = database_->failure("cannot read");
      database_->execute("ROLLBACK", "cannot end a read");
      return std::unexpected(error);
    }
    sqlite3_stmt* row = find.get();
    StoredThumbnail& stored = found[i].emplace();
    stored.orientation = sqlite3_column_int(row, 0);
    stored.width = sqlite3_column_int(row, 1);
    stored.height = sqlite3_column_int(row, 2);
    const void* jpeg = sqlite3_column_blob(row, 3);
    // Copied at once, because the column's memory is valid only until the statement is stepped,
    // reset or finalised.
    stored.jpeg.assign(static_cast<const char*>(jpeg),
                       static_cast<std::size_t>(sqlite3_column_bytes(row, 3)));
    stored.differenceHash = static_cast<std::uint64_t>(sqlite3_column_int64(row, 4));
    // A NULL would read as 0, which is also a possible time, so the type is checked first.
    if (sqlite3_column_type(row, 5) != SQLITE_NULL)
      stored.captureTimeNs = sqlite3_column_int64(row, 5);
  }
  if (auto ended = database_->execute("COMMIT", "cannot end a read"); !ended) {
    return std::unexpected(ended.error());
  }
  return found;
}

Status ThumbnailCache::storeAll(std::span<const PhotoKey> photos,
                                std::span<const StoredThumbnail> thumbnails) {
  // Takes the write lock at the start, so that waiting for another writer happens here and not
  // halfway through the batch.
  if (auto begun = database_->execute("BEGIN IMMEDIATE", "cannot write"); !begun) return begun;
  Statement forget(database_->db, kForgetOthers);
  Statement store(database_->db, kStore);
  // Entries are paired by index, so `thumbnails` must be at least as long as `photos`. If a path
  // occurs twice with different times, the later entry wins.
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const StoredThumbnail& thumbnail = thumbnails[i];
    forget.bindKey(photos[i]);
    store.bindKey(photos[i]);
    sqlite3_stmt* row = store.get();
    sqlite3_bind_int(row, 4, thumbnail.orientation);
    sqlite3_bind_int(row, 5, thumbnail.width);
    sqlite3_bind_int(row, 6, thumbnail.height);
    // SQLite may read the caller's bytes without a copy, since they outlive the step below.
    sqlite3_bind_blob(row, 7, thumbnail.jpeg.data(), static_cast<int>(thumbnail.jpeg.size()),
                      SQLITE_STATIC);
    // SQLite integers are signed: a hash with its top bit set is stored as a negative number and
    // cast back in findAll.
    sqlite3_bind_int64(row, 8, static_cast<sqlite3_int64>(thumbnail.differenceHash));
    if (thumbnail.captureTimeNs) {
      sqlite3_bind_int64(row, 9, *thumbnail.captureTimeNs);
    } else {
      // Without this the capture time bound for the previous photo would be stored again.
      sqlite3_bind_null(row, 9);
    }
    if (sqlite3_step(forget.get()) != SQLITE_DONE || sqlite3_step(row) != SQLITE_DONE) {
      Error error = database_->failure("cannot write");
      database_->execute("ROLLBACK", "cannot undo a write");
      return std::unexpected(error);
    }
  }
  return database_->execute("COMMIT", "cannot write");
}

std::string thumbnailCacheFile(const std::string& folder) { return folder + "/thumbnails.sqlite"; }

}  // namespace photo_scorer
