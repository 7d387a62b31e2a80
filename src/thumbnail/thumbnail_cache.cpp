/*
 * Keeps thumbnails in one SQLite table, a row for each photo path, modification time and turn.
 * Lookups and stores take whole batches, each inside a single transaction, and prepare their
 * statements once to rebind them for each photo. Results and inputs are matched to the photos by
 * index. Once a transaction has begun, a failure to prepare or step a statement rolls it back, so
 * a batch that fails there leaves nothing half stored.
 */
#include <sqlite3.h>

#include "platform/platform.h"
#include "sqlite/sqlite.h"
#include "thumbnail/thumbnail.h"

namespace photo_scorer {

namespace {

// How the photos of the kept thumbnails were turned: by their Exif orientation.
constexpr const char* kUprightTurn = "upright";

// The primary key doubles as the index that kFind searches. The path is a BLOB because file names
// are bytes and need not be valid UTF-8; capture_time_ns alone may be NULL, for a photo without a
// known time.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS thumbnails("
    "path BLOB NOT NULL, mtime_ns INTEGER NOT NULL, turn TEXT NOT NULL,"
    "orientation INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,"
    "jpeg BLOB NOT NULL, difference_hash INTEGER NOT NULL, capture_time_ns INTEGER,"
    "PRIMARY KEY(path, mtime_ns, turn))";
constexpr const char* kFind =
    "SELECT orientation, width, height, jpeg, difference_hash, capture_time_ns "
    "FROM thumbnails WHERE path = ?1 AND mtime_ns = ?2 AND turn = ?3";
// The parameters have the same numbers as in the other statements, so bindKey serves all three.
// The row of the same modification time is spared here, as INSERT OR REPLACE deals with it.
constexpr const char* kForgetOthers =
    "DELETE FROM thumbnails WHERE path = ?1 AND turn = ?3 AND mtime_ns <> ?2";
constexpr const char* kStore =
    "INSERT OR REPLACE INTO thumbnails(path, mtime_ns, turn, orientation, width, height, jpeg,"
    " difference_hash, capture_time_ns) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// Binds the photo's key as ?1, ?2 and ?3 of `statement`, reset from its last step.
void bindKey(sqlite3_stmt* statement, const ThumbnailCache::PhotoKey& key) {
  // SQLite refuses to bind to a statement that has been stepped and not reset. The reset keeps old
  // bindings, so each value must be bound anew for the next photo.
  sqlite3_reset(statement);
  // Bound as a blob, like the stored column: SQLite never finds a text equal to a blob, even when
  // their bytes are the same.
  sqlite3_bind_blob(statement, 1, key.path.data(), static_cast<int>(key.path.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_int64(statement, 2, key.mtimeNs);
  sqlite3_bind_text(statement, 3, kUprightTurn, -1, SQLITE_STATIC);
}

}  // namespace

// Defined here so that the header needs no SQLite types.
struct ThumbnailCache::Database {
  SqliteFile file;

  // The failure of the last call, made while `doing`, once the open transaction is
  // rolled back; the first failure is the one worth telling.
  Error abandon(const char* doing) const {
    Error error = file.failure(doing);
    file.execute("ROLLBACK");
    return error;
  }
};

Result<ThumbnailCache> ThumbnailCache::open(const std::string& path) {
  // The folder must come first, since SQLite creates the file but not its folders; 0700 gives
  // access to the owner alone.
  if (Status made = makeDirectories(directoryOf(path), 0700); !made) {
    return std::unexpected(Error::wrap("thumbnail cache: ", made.error()));
  }
  auto file =
      SqliteFile::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                       "thumbnail cache '" + path + "': ", "cannot open");
  if (!file) return std::unexpected(file.error());
  // SQLite reads an existing file when it is first needed, so one that is not a database tends to
  // fail here and not at the opening above.
  if (auto made = file->execute(kSchema, "cannot create its table"); !made) {
    return std::unexpected(made.error());
  }
  return ThumbnailCache(std::make_unique<Database>(std::move(*file)));
}

ThumbnailCache::ThumbnailCache(std::unique_ptr<Database> database)
    : database_(std::move(database)) {}
// Defaulted here, where Database is complete, because destroying the unique_ptr needs its full
// type.
ThumbnailCache::ThumbnailCache(ThumbnailCache&&) noexcept = default;
ThumbnailCache& ThumbnailCache::operator=(ThumbnailCache&&) noexcept = default;
ThumbnailCache::~ThumbnailCache() = default;

Result<std::vector<std::optional<StoredThumbnail>>> ThumbnailCache::findAll(
    std::span<const PhotoKey> photos) {
  // One empty entry per photo, in the order asked; those without a row just stay empty.
  std::vector<std::optional<StoredThumbnail>> found(photos.size());
  const SqliteFile& file = database_->file;
  if (auto begun = file.execute("BEGIN", "cannot read"); !begun) {
    return std::unexpected(begun.error());
  }
  Result<Statement> find = file.prepare(kFind);
  if (!find) return std::unexpected(database_->abandon("cannot read"));
  sqlite3_stmt* row = find->get();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    bindKey(row, photos[i]);
    // One step is enough: the three bound columns are the whole primary key, so at most one row
    // matches.
    int step = sqlite3_step(row);
    if (step == SQLITE_DONE) continue;
    if (step != SQLITE_ROW) {
      return std::unexpected(database_->abandon("cannot read"));
    }
    StoredThumbnail& stored = found[i].emplace();
    stored.orientation = sqlite3_column_int(row, 0);
    stored.width = sqlite3_column_int(row, 1);
    stored.height = sqlite3_column_int(row, 2);
    const void* jpeg = sqlite3_column_blob(row, 3);
    stored.jpeg.assign(static_cast<const char*>(jpeg),
                       static_cast<std::size_t>(sqlite3_column_bytes(row, 3)));
    stored.differenceHash = static_cast<std::uint64_t>(sqlite3_column_int64(row, 4));
    if (sqlite3_column_type(row, 5) != SQLITE_NULL)
      stored.captureTimeNs = sqlite3_column_int64(row, 5);
  }
  if (auto ended = file.execute("COMMIT", "cannot end a read"); !ended) {
    return std::unexpected(ended.error());
  }
  return found;
}

Status ThumbnailCache::storeAll(std::span<const PhotoKey> photos,
                                std::span<const StoredThumbnail> thumbnails) {
  const SqliteFile& file = database_->file;
  // Takes the write lock at the start, so that waiting for another writer happens here and not
  // halfway through the batch.
  if (auto begun = file.execute("BEGIN IMMEDIATE", "cannot write"); !begun) return begun;
  Result<Statement> forget = file.prepare(kForgetOthers);
  if (!forget) return std::unexpected(database_->abandon("cannot write"));
  Result<Statement> store = file.prepare(kStore);
  if (!store) return std::unexpected(database_->abandon("cannot write"));
  sqlite3_stmt* row = store->get();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // `thumbnails` must be at least as long as `photos`. If a path occurs twice with different
    // times, the later entry is the one that remains.
    const StoredThumbnail& thumbnail = thumbnails[i];
    bindKey(forget->get(), photos[i]);
    bindKey(row, photos[i]);
    sqlite3_bind_int(row, 4, thumbnail.orientation);
    sqlite3_bind_int(row, 5, thumbnail.width);
    sqlite3_bind_int(row, 6, thumbnail.height);
    // Not copied: the caller's thumbnails outlive the step that reads them.
    sqlite3_bind_blob(row, 7, thumbnail.jpeg.data(), static_cast<int>(thumbnail.jpeg.size()),
                      SQLITE_STATIC);
    // SQLite integers are signed, so a hash with its top bit set is stored as a negative number
    // and cast back in findAll: 0xfedcba9876543210 is kept as -81985529216486896.
    sqlite3_bind_int64(row, 8, static_cast<sqlite3_int64>(thumbnail.differenceHash));
    if (thumbnail.captureTimeNs) {
      sqlite3_bind_int64(row, 9, *thumbnail.captureTimeNs);
    } else {
      // Without this the time bound for the previous photo would be stored again for this one.
      sqlite3_bind_null(row, 9);
    }
    if (sqlite3_step(forget->get()) != SQLITE_DONE || sqlite3_step(row) != SQLITE_DONE) {
      return std::unexpected(database_->abandon("cannot write"));
    }
  }
  return file.execute("COMMIT", "cannot write");
}

std::string thumbnailCacheFile(const std::string& folder) { return folder + "/thumbnails.sqlite"; }

}  // namespace photo_scorer
