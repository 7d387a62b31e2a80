// The client's file of photo contents: the score of each photo it saw scored, keyed by
// the hash of the photo's bytes, so that a photo moved or renamed (its id is its path,
// so the score cache misses it) is answered without running the model again.
//
// An entry is keyed by the content hash, the model's SHA-256 as the service gives it
// and whether photos were turned upright, and holds the score with the id and file
// modification time the photo was last seen under. The file lives beside the score
// cache of a service the client starts, or in the default cache folder; it holds one
// table, `contents`.
//
// A PhotoContents may be called from any number of threads at once: its one SQLite
// connection, with its prepared statements, is used under a mutex. prunePhotoContents
// is for the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "client/content_hash.h"
#include "client/sqlite_file.h"
#include "common/common.h"

namespace photo_scorer {

// The content file in `folder`.
std::string photoContentsFile(const std::string& folder);

// The folder of the score cache named `cacheName` as --cache takes it (a file name,
// maybe followed by "?" and connection options, or an SQLite "file:" URI): where its
// content file goes. "." for a name without a folder.
std::string cacheFolder(const std::string& cacheName);

// Which scores an entry holds: those of the model with this SHA-256, of photos turned
// upright by their orientation or not.
struct ContentModel {
  std::string sha256;
  bool upright = false;
};

class PhotoContents {
 public:
  // Opens the content file at `path`, making it, its folders and its table when
  // missing, for the scores of `model`.
  static Result<std::unique_ptr<PhotoContents>> open(const std::string& path,
                                                      ContentModel model);

  // The score of the photo whose bytes hash to `hash`, seen now as `id` at
  // `fileMtime`, when one was remembered for this model under another id; the entry
  // then names `id` and `fileMtime`. A photo at the place where it was last seen is
  // never recognised: a new time there means it was touched or edited, and it is
  // scored again as photos always were.
  Result<std::optional<float>> recognise(const ContentHash& hash, std::string_view id,
                                         std::int64_t fileMtime);

  // Keeps `score` for the bytes hashing to `hash`, seen as `id` at `fileMtime`,
  // replacing an earlier entry of the same key.
  Status remember(const ContentHash& hash, std::string_view id, std::int64_t fileMtime,
                  float score);

 private:
  PhotoContents(SqliteFile file, Statement recognise, Statement remember, ContentModel model);
  // Binds the key to parameters 1 to 3 of `statement`.
  void bindKey(sqlite3_stmt* statement, const ContentHash& hash) const;

  std::mutex mutex_;
  SqliteFile file_;
  Statement recognise_;
  Statement remember_;
  const ContentModel model_;
};

// Removes from the content file at `path` the entries whose id `deleted` says is a
// photo deleted; does nothing, and makes no file, when there is none. All go in one
// transaction.
Status prunePhotoContents(const std::string& path,
                          const std::function<bool(const std::string&)>& deleted);

}  // namespace photo_scorer
