/*
 * Wraps a SQLite connection so that a failing call comes back as an error value whose text starts
 * with the prefix given at opening. The calls that read texts or run a statement for many values
 * build on the ones that prepare and execute SQL. SQLite keeps just the message of the
 * connection's latest call, so an error has to be built before the next call.
 */
#include <utility>

#include "sqlite/sqlite.h"

namespace photo_scorer {

Result<SqliteFile> SqliteFile::open(const std::string& path, int flags, std::string errorPrefix,
                                    std::string_view doing) {
  sqlite3* raw = nullptr;
  int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // SQLite usually hands back a connection even when opening fails; owning it first lets failure()
  // read its message and gets it closed.
  SqliteFile file(std::unique_ptr<sqlite3, Closer>(raw), std::move(errorPrefix));
  if (opened != SQLITE_OK) return std::unexpected(file.failure(doing));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return file;
}

Error SqliteFile::failure(std::string_view doing) const {
  std::string text = errorPrefix_;
  if (!doing.empty()) {
    text += doing;
    text += ": ";
  }
  return Error(text + sqlite3_errmsg(db_.get()));
}

Result<Statement> SqliteFile::prepare(const char* sql) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(failure());
  }
  return Statement(statement);
}

Status SqliteFile::execute(const char* sql, std::string_view doing) const {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(failure(doing));
  }
  return {};
}

Result<std::vector<std::string>> SqliteFile::texts(const char* sql) const {
  auto select = prepare(sql);
  if (!select) return std::unexpected(select.error());
  std::vector<std::string> texts;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select->get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select->get(), 0));
    // Passing the length keeps zero bytes inside a value; NULL has length 0 and becomes an empty
    // string.
    texts.emplace_back(text != nullptr ? text : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(select->get(), 0)));
  }
  if (step != SQLITE_DONE) return std::unexpected(failure());
  return texts;
}

Status SqliteFile::runForEach(const char* sql, const std::vector<std::string>& values) const {
  if (Status begun = execute("BEGIN IMMEDIATE"); !begun) return begun;
  auto statement = prepare(sql);
  if (!statement) {
    execute("ROLLBACK");
    return std::unexpected(statement.error());
  }
  for (const std::string& value : values) {
    bindText(statement->get(), 1, value);
    if (sqlite3_step(statement->get()) != SQLITE_DONE) {
      // Taken before ROLLBACK, which would overwrite the connection's message.
      Error failed = failure();
      execute("ROLLBACK");
      return std::unexpected(failed);
    }
    // A stepped statement takes no new binding until it is reset.
    sqlite3_reset(statement->get());
  }
  return execute("COMMIT");
}

Status SqliteFile::close() {
  // SQLite refuses while a statement is unfinalized; the connection then stays open and owned
  // here, so close() can be called again.
  if (sqlite3_close(db_.get()) != SQLITE_OK) return std::unexpected(failure());
  // Closed already: the closer must not close it again.
  db_.release();
  return {};
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_STATIC makes no copy: the text must stay alive and unchanged until the statement is
  // done with it or bound anew.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace photo_scorer
