// The photo library on disk, as the client sees it: the photos found below the
// folders named on the command line, the hash of each photo's bytes, the file that
// remembers which bytes were scored before (so that a moved or renamed photo is
// recognised), and pruning the score cache of photos that are gone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "sqlite/sqlite.h"

namespace photo_scorer {

// Finding the photos to score on disk and reading them.
//
// A photo is named by its canonical absolute path, and its modification time in
// nanoseconds tells the service's cache whether a stored score still holds.
struct PhotoFile {
  std::string path;  // canonical and absolute
  std::int64_t mtimeNs = 0;
  // The path below the folder named on the command line that led to the photo, or
  // the path as named there for a photo named itself.
  std::string relativePath;
};

struct PhotoSearch {
  // Whether links to folders met inside a folder are followed (links named on the
  // command line always are). A link that leads back to a folder above it is
  // reported, not followed again.
  bool followLinks = false;
  // Told of every path named on the command line that does not exist or cannot be
  // reached, every folder that cannot be searched, and every loop of links, as one
  // line for the user; the search goes on without it.
  std::function<void(const std::string& problem)> reportProblem = [](const std::string&) {};
};

// The photos under `paths`: a file is taken whatever its name, a folder is searched
// recursively for names ending in .jpg or .jpeg in any letter case. Sorted by path,
// each photo once. A path that does not exist, and trouble below a folder named on
// the command line, go to `search.reportProblem`; the search fails as a whole only
// when a folder cannot be walked at all.
Result<std::vector<PhotoFile>> collectPhotos(const std::vector<std::string>& paths,
                                             const PhotoSearch& search = {});

// The id under which the service knows the photo at `path`: the path itself when it
// is UTF-8, as a JSON text must be. A byte that is not is written as a NUL and its two
// hex digits, so that paths differing in such bytes keep different ids (and cached
// scores); no path holds a NUL, so no other path can have the same id.
std::string photoId(std::string_view path);

// True for names ending in .jpg or .jpeg, in any letter case.
bool hasJpegExtension(const std::string& name);

// A photo file open for reading, read a piece at a time so that a large one is
// never held whole. Used by one thread at a time.
class OpenedPhoto {
 public:
  // Opens the file at `path`; anything but a regular file is refused.
  static Result<OpenedPhoto> open(const std::string& path);
  ~OpenedPhoto();
  OpenedPhoto(OpenedPhoto&& other) noexcept;
  OpenedPhoto& operator=(OpenedPhoto&&) = delete;
  OpenedPhoto(const OpenedPhoto&) = delete;
  OpenedPhoto& operator=(const OpenedPhoto&) = delete;

  // Both taken from the open file, so that they belong to the bytes read even when
  // the file changed after it was listed.
  std::uint64_t sizeBytes() const { return sizeBytes_; }
  std::int64_t mtimeNs() const { return mtimeNs_; }

  // Reads the next bytes into `buffer`: how many, 0 at the end of the file.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

  // Goes back to the first byte, so that the next read starts the file again.
  Status rewind();

 private:
  OpenedPhoto(int fd, std::uint64_t sizeBytes, std::int64_t mtimeNs)
      : fd_(fd), sizeBytes_(sizeBytes), mtimeNs_(mtimeNs) {}
  int fd_;
  std::uint64_t sizeBytes_;
  std::int64_t mtimeNs_;
};

// What recognises a photo by its content: the first 128 bits of the SHA-256 of its
// bytes, the same whatever the file is named or wherever it sits.
//
// Any thread may call it, each on its own OpenedPhoto.
using ContentHash = std::array<std::uint8_t, 16>;

// The hash of every byte of `photo`, read in pieces from its first byte; the photo is
// then back at its first byte, ready to be read again. Fails as reading fails.
Result<ContentHash> photoContentHash(OpenedPhoto& photo);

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
// The content file in `folder`.
std::string photoContentsFile(const std::string& folder);

// The folder of the score cache named `cacheName` as --cache takes it (a file name,
// maybe followed by "?" and connection options, or an SQLite "file:" URI): where its
// content file goes. "." for a name without a folder.
std::string cacheFolder(const std::string& cacheName);

// Which scores an entry holds: those of the model whose SHA-256 starts with these 16
// hex digits, of photos turned upright by their orientation or not.
struct ContentModel {
  std::string sha256Prefix;
  bool upright = false;
};

class PhotoContents {
 public:
  // Opens the content file at `path`, making it, its folders and its table when
  // missing, for the scores of `model`.
  static Result<std::unique_ptr<PhotoContents>> open(const std::string& path, ContentModel model);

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

// Pruning a score cache: the rows of photos deleted since they were scored leave it.
//
// A row goes when its id is an absolute path whose file is gone while the folder that
// held it is still there. A folder that is gone is never taken for deleted photos: it
// cannot be told from a drive that is unplugged or a folder that was moved, so its
// rows stay. Ids that are not absolute paths (a catalogue's) always stay.
//
// Main thread only: the client prunes before or instead of any other work.
// Whether the row of photo `id` should leave the cache, by the rule above.
bool photoDeleted(const std::string& id);

// Removes (or, with `dryRun`, only finds) the rows of the score cache file `cacheFile`
// whose photos were deleted, calling `found` with each one's id; gives their number.
// A missing file is an error, never created.
Result<std::size_t> pruneScoreCache(const std::string& cacheFile, bool dryRun,
                                    const std::function<void(const std::string&)>& found);

}  // namespace photo_scorer
