/*
 * Lists and deletes rows of a score cache that already exists. The static open hands back an
 * object owning one open SqliteFile, and the other calls run their statements on that file.
 */
#include <sqlite3.h>

#include "cache/cache.h"
#include "cache/statements.h"
#include "platform/platform.h"
#include "sqlite/sqlite.h"

namespace photo_scorer {

CacheToPrune::CacheToPrune(std::unique_ptr<SqliteFile> file) : file_(std::move(file)) {}
// A moved-from object is left with a null file_, so ids, remove and close must not be called on
// it.
CacheToPrune::CacheToPrune(CacheToPrune&&) noexcept = default;
CacheToPrune& CacheToPrune::operator=(CacheToPrune&&) noexcept = default;
CacheToPrune::~CacheToPrune() = default;

Result<CacheToPrune> CacheToPrune::open(const std::string& path, bool readOnly) {
  if (!fileStatus(path)) return fail("no score cache at '" + path + "': nothing to prune");
  // Neither flag includes SQLITE_OPEN_CREATE, so a file that vanishes after the check above is not
  // made anew.
  auto file = SqliteFile::open(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                               "cannot prune the score cache '" + path + "': ");
  if (!file) return std::unexpected(file.error());
  return CacheToPrune(std::make_unique<SqliteFile>(std::move(*file)));
}

Result<std::vector<std::string>> CacheToPrune::ids() const {
  return file_->texts(kRowIdsStatement);
}

Status CacheToPrune::remove(const std::vector<std::string>& ids) const {
  return file_->runForEach(kRemoveRowStatement, ids);
}

Status CacheToPrune::close() { return file_->close(); }

}  // namespace photo_scorer
