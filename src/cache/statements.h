// The SQL texts of the cache, the only ones anywhere that name its table. The
// service's three are byte for byte as other readers of the cache file may expect
// to find them (the table text is what sqlite_master keeps).
#pragma once

#include <string_view>

namespace photo_scorer {

inline constexpr std::string_view kCreateTableStatement =
    "\n\t\tCREATE TABLE IF NOT EXISTS scores (\n"
    "\t\t\tlr_uuid    TEXT    NOT NULL,\n"
    "\t\t\tfile_mtime INTEGER NOT NULL,\n"
    "\t\t\tscore      REAL    NOT NULL,\n"
    "\t\t\tscored_at  INTEGER NOT NULL,\n"
    "\t\t\tPRIMARY KEY (lr_uuid)\n"
    "\t\t)\n\t";

inline constexpr std::string_view kLookupStatement =
    "SELECT score, file_mtime FROM scores WHERE lr_uuid = ?";

inline constexpr std::string_view kStoreStatement =
    "INSERT OR REPLACE INTO scores (lr_uuid, file_mtime, score, scored_at)\n"
    "\t\t VALUES (?, ?, ?, ?)";

// Pruning's, run through an SqliteFile, which takes texts that end in a NUL.
inline constexpr const char* kRowIdsStatement = "SELECT lr_uuid FROM scores";
inline constexpr const char* kRemoveRowStatement = "DELETE FROM scores WHERE lr_uuid = ?";

}  // namespace photo_scorer
