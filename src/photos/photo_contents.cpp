/*
 * Stores in SQLite the score of each photo content under its hash, model and upright setting, so
 * that a photo found under a new id can reuse its score. PhotoContents::open creates the folder,
 * file and table and prepares two statements; recognise looks a content up and moves its entry to
 * the new id, and remember stores one. Both take the same mutex, since they share one connection
 * and its statements. prunePhotoContents works on a connection of its own and deletes the entries
 * of ids that the caller declares deleted.
 */
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "photos/photos.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace {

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
// Lookup and move are one statement. An entry that already has this id does not match, so asking
// again with the same id returns no score and writes nothing.
constexpr const char* kRecognise =
    "UPDATE contents SET id = ?4, file_mtime = ?5"
    " WHERE hash = ?1 AND model = ?2 AND upright = ?3 AND id <> ?4 RETURNING score";
// The key leaves out the id, so a second photo with the same content replaces the first one's
// entry.
constexpr const char* kRemember =
    "INSERT OR REPLACE INTO contents (hash, model, upright, score, id, file_mtime)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

std::string errorPrefix(const std::string& path) { return "photo contents '" + path + "': "; }

}  // namespace

std::string photoContentsFile(const std::string& folder) { return pathInFolder(folder, kFileName); }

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
  std::string folder = utf8FromPath(pathFromUtf8(name).parent_path());
  return folder.empty() ? "." : folder;
}

PhotoContents::PhotoContents(SqliteFile file, Statement recognise, Statement remember,
                             ContentModel model)
    : file_(std::move(file)),
      recognise_(std::move(recognise)),
      remember_(std::move(remember)),
      model_(std::move(model)) {}

Result<std::unique_ptr<PhotoContents>> PhotoContents::open(const std::string& path,
                                                           ContentModel model) {
  std::error_code ec;
  std::filesystem::create_directories(pathFromUtf8(path).parent_path(), ec);
  if (ec) return fail("photo contents '" + path + "': " + ec.message());
  // NOMUTEX turns off SQLite's own locking of the connection, so each use of it after opening has
  // to hold mutex_.
  auto file = SqliteFile::open(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, errorPrefix(path));
  if (!file) return std::unexpected(file.error());
  // Must run before the statements are prepared, because SQLite refuses to prepare a statement on
  // a table that does not exist.
  if (Status made = file->execute(kCreate); !made) return std::unexpected(made.error());
  auto recognise = file->prepare(kRecognise);
  if (!recognise) return std::unexpected(recognise.error());
  auto remember = file->prepare(kRemember);
  if (!remember) return std::unexpected(remember.error());
  return std::unique_ptr<PhotoContents>(new PhotoContents(std::move(*file), std::move(*recognise),
                                                          std::move(*remember), std::move(model)));
}

// Fills parameters 1 to 3, which mean the same in both statements; from 4 on they differ.
// SQLITE_STATIC makes SQLite keep a pointer to the hash instead of a copy, so the hash must stay
// alive until the statement has been stepped.
void PhotoContents::bindKey(sqlite3_stmt* statement, const ContentHash& hash) const {
  sqlite3_bind_blob(statement, 1, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
  bindText(statement, 2, model_.sha256Prefix);
  sqlite3_bind_int(statement, 3, model_.upright ? 1 : 0);
}

Result<std::optional<float>> PhotoContents::recognise(const ContentHash& hash, std::string_view id,
                                                      std::int64_t fileMtime) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = recognise_.get();
  StatementInUse inUse(statement);
  bindKey(statement, hash);
  bindText(statement, 4, id);
  sqlite3_bind_int64(statement, 5, fileMtime);
  std::optional<float> score;
  int step = SQLITE_ROW;
  // The key is unique, so at most one row comes back. Stepping on to SQLITE_DONE completes the
  // update and brings out an error that comes after the row. No row leaves the score empty, which
  // is an unknown content and not a failure.
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    score = static_cast<float>(sqlite3_column_double(statement, 0));
  }
  if (step != SQLITE_DONE) return std::unexpected(file_.failure());
  return score;
}

Status PhotoContents::remember(const ContentHash& hash, std::string_view id, std::int64_t fileMtime,
                               float score) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = remember_.get();
  StatementInUse inUse(statement);
  bindKey(statement, hash);
  sqlite3_bind_double(statement, 4, score);
  bindText(statement, 5, id);
  sqlite3_bind_int64(statement, 6, fileMtime);
  if (sqlite3_step(statement) != SQLITE_DONE) return std::unexpected(file_.failure());
  return {};
}

Status prunePhotoContents(const std::string& path,
                          const std::function<bool(const std::string&)>& deleted) {
  // Without a file there is nothing to prune. The open below also lacks the CREATE flag, so
  // pruning never makes an empty database.
  if (!fileStatus(path)) return {};
  auto file = SqliteFile::open(path, SQLITE_OPEN_READWRITE, errorPrefix(path));
  if (!file) return std::unexpected(file.error());
  // Copies of a photo under different models or settings share an id; DISTINCT has each id checked
  // on disk once.
  auto ids = file->texts("SELECT DISTINCT id FROM contents");
  if (!ids) return std::unexpected(ids.error());
  std::erase_if(*ids, [&](const std::string& id) { return !deleted(id); });
  if (ids->empty()) return {};
  return file->runForEach("DELETE FROM contents WHERE id = ?", *ids);
}

}  // namespace photo_scorer
