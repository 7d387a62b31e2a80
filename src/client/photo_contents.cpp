/*
 * Keeps scores in an SQLite table keyed by what a photo contains, so that a changed path does not
 * lose them. PhotoContents::open makes the folders, connection and table, then prepares two
 * statements that are reused by later calls. recognise looks a score up and moves its row to the
 * new path in one statement, remember writes a fresh row, and both hold the mutex while they use
 * the shared connection. prunePhotoContents works on a connection of its own and drops rows by
 * path.
 */
#include "client/photo_contents.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace photo_scorer {

namespace {

// How long a call waits for another client that holds the file's lock.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kFileName = "photo-contents.sqlite";

// Write-ahead logging without a sync at each commit: an entry is a convenience, and
// a client that answers many moved photos stores one entry each.
constexpr const char* kCreate =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS contents ("
    " hash BLOB NOT NULL, model TEXT NOT NULL, upright INTEGER NOT NULL,"
    " score REAL NOT NULL, id TEXT NOT NULL, file_mtime INTEGER NOT NULL,"
    " PRIMARY KEY (hash, model, upright)) WITHOUT ROWID";
constexpr const char* kRecognise =
    "UPDATE contents SET id = ?4, file_mtime = ?5"
    " WHERE hash = ?1 AND model = ?2 AND upright = ?3 AND id <> ?4 RETURNING score";
// Parameters 1 to 3 are the key as in kRecognise, which lets bindKey serve both; from 4 on the two
// differ.
constexpr const char* kRemember =
    "INSERT OR REPLACE INTO contents (hash, model, upright, score, id, file_mtime)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

Error fileError(const std::string& path, sqlite3* db) {
  return Error("photo contents '" + path + "': " + sqlite3_errmsg(db));
}

// SQLite usually hands back a connection even when opening fails, so it gets its owner before the
// result is looked at, and the error text is read from it. With SQLITE_OPEN_NOMUTEX two threads
// must not use the connection at once.
Result<Database> openFile(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int opened = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) return std::unexpected(fileError(path, db.get()));
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  return db;
}

Result<Statement> prepare(sqlite3* db, const std::string& path, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(fileError(path, db));
  }
  return Statement(statement);
}

Status execute(sqlite3* db, const std::string& path, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(fileError(path, db));
  }
  return {};
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must outlive the
// statement's step.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Resets `statement` however the call using it ends.
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() {
    sqlite3_reset(statement);
    // Drops pointers into the caller's memory, which may be gone once the call returns.
    sqlite3_clear_bindings(statement);
  }
};

}  // namespace

std::string photoContentsFile(const std::string& folder) { return folder + "/" + kFileName; }

std::string cacheFolder(const std::string& cacheName) {
  std::string_view name = cacheName;
  if (name.starts_with("file:")) {
    name.remove_prefix(5);
    // "file://HOST/PATH": the path starts at the slash after the host.
    if (name.starts_with("//")) {
      std::size_t slash = name.find('/', 2);
      name = slash == std::string_view::npos ? std::string_view() : name.substr(slash);
    }
  }
  if (std::size_t query = name.find('?'); query != std::string_view::npos && query > 0) {
    name = name.substr(0, query);
  }
  std::string folder = std::filesystem::path(name).parent_path().string();
  return folder.empty() ? "." : folder;
}

PhotoContents::PhotoContents(Database db, Statement recognise, Statement remember,
                             ContentModel model, std::string path)
    : db_(std::move(db)),
      recognise_(std::move(recognise)),
      remember_(std::move(remember)),
      model_(std::move(model)),
      path_(std::move(path)) {}

Result<std::unique_ptr<PhotoContents>> PhotoContents::open(const std::string& path,
                                                            ContentModel model) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return fail("photo contents '" + path + "': " + ec.message());
  auto db = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return std::unexpected(db.error());
  // The table has to exist before the statements are prepared, since SQLite resolves table names
  // while preparing.
  if (Status made = execute(db->get(), path, kCreate); !made) {
    return std::unexpected(made.error());
  }
  auto recognise = prepare(db->get(), path, kRecognise);
  if (!recognise) return std::unexpected(recognise.error());
  auto remember = prepare(db->get(), path, kRemember);
  if (!remember) return std::unexpected(remember.error());
  return std::unique_ptr<PhotoContents>(new PhotoContents(
      std::move(*db), std::move(*recognise), std::move(*remember), std::move(model), path));
}

Error PhotoContents::failure() const { return fileError(path_, db_.get()); }

void PhotoContents::bindKey(sqlite3_stmt* statement, const ContentHash& hash) const {
  sqlite3_bind_blob(statement, 1, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
  bindText(statement, 2, model_.sha256);
  sqlite3_bind_int(statement, 3, model_.upright ? 1 : 0);
}

Result<std::optional<float>> PhotoContents::recognise(const ContentHash& hash,
                                                      std::string_view id,
                                                      std::int64_t fileMtime) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = recognise_.get();
  // Declared after the lock, so it resets the statement before the mutex is released.
  ResetOnExit reset{statement};
  bindKey(statement, hash);
  bindText(statement, 4, id);
  sqlite3_bind_int64(statement, 5, fileMtime);
  std::optional<float> score;
  int step = SQLITE_ROW;
  // The key is unique, so at most one row comes back; stepping on to SQLITE_DONE lets the update
  // finish and shows a late error.
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    score = static_cast<float>(sqlite3_column_double(statement, 0));
  }
  if (step != SQLITE_DONE) return std::unexpected(failure());
  return score;
}

Status PhotoContents::remember(const ContentHash& hash, std::string_view id,
                               std::int64_t fileMtime, float score) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = remember_.get();
  ResetOnExit reset{statement};
  bindKey(statement, hash);
  sqlite3_bind_double(statement, 4, score);
  bindText(statement, 5, id);
  sqlite3_bind_int64(statement, 6, fileMtime);
  if (sqlite3_step(statement) != SQLITE_DONE) return std::unexpected(failure());
  return {};
}

Status prunePhotoContents(const std::string& path,
                          const std::function<bool(const std::string&)>& deleted) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  auto db = openFile(path, SQLITE_OPEN_READWRITE);
  if (!db) return std::unexpected(db.error());
  // One id can stand in several rows, for other models or earlier contents, so DISTINCT has
  // `deleted` asked once for each id.
  auto select = prepare(db->get(), path, "SELECT DISTINCT id FROM contents");
  if (!select) return std::unexpected(select.error());
  std::vector<std::string> gone;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select->get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select->get(), 0));
    // Copied because SQLite's pointer lasts only until the next step.
    std::string id(text != nullptr ? text : "",
                   static_cast<std::size_t>(sqlite3_column_bytes(select->get(), 0)));
    if (deleted(id)) gone.push_back(std::move(id));
  }
  if (step != SQLITE_DONE) return std::unexpected(fileError(path, db->get()));
  select->reset();
  if (gone.empty()) return {};

  // The calls of `deleted` are over by now, so their file checks do not hold up other writers.
  // IMMEDIATE takes the write lock at once, so waiting for another client happens here and not at
  // the first DELETE.
  if (Status begun = execute(db->get(), path, "BEGIN IMMEDIATE"); !begun) return begun;
  auto remove = prepare(db->get(), path, "DELETE FROM contents WHERE id = ?");
  if (!remove) {
    execute(db->get(), path, "ROLLBACK");
    return std::unexpected(remove.error());
  }
  for (const std::string& id : gone) {
    bindText(remove->get(), 1, id);
    if (sqlite3_step(remove->get()) != SQLITE_DONE) {
      // Read before the ROLLBACK, which would replace the connection's error message.
      Error failed = fileError(path, db->get());
      execute(db->get(), path, "ROLLBACK");
      return std::unexpected(failed);
    }
    // A statement that has been stepped takes new bindings only after a reset.
    sqlite3_reset(remove->get());
  }
  return execute(db->get(), path, "COMMIT");
}

}  // namespace photo_scorer
