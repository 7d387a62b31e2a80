// Scoring a list of photos through the service, several requests at a time.
//
// `jobs` threads each work over their own connection. The photos are first offered
// to the cache alone, without their bytes, kPhotosPerCacheOffer to a request, so
// that a library already scored costs few requests; only the photos the cache
// cannot answer are read, encoded and sent for scoring, `batch` at a time, in as
// many requests as keep each body under kMaxBatchBodyBytes (a larger photo goes
// alone, one such request at a time; one whose request would pass the service's
// kMaxBodyBytes is not sent). A service busy with other bodies (503) gets a request
// again after a pause. While one thread waits for its reply, the others read and
// encode, and the service prepares their photos on its own threads, so its single
// inference worker is kept busy. With a file of photo contents, a photo the cache
// cannot answer is first hashed and looked up there.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "client/photo_contents.h"
#include "client/photo_files.h"
#include "common/common.h"

namespace photo_scorer {

struct PhotoOutcome {
  std::string path;
  // Empty when the photo failed; `error` then says why, as far as the client knows.
  std::optional<float> score;
  bool cached = false;
  std::string error;
  // With --group, for a scored photo: its group, numbered from 1 in the order of
  // the groups' best photos, and whether it is its group's best.
  std::optional<std::size_t> group{};
  bool bestOfGroup = false;
  // With --html or --group: the photo's canonical absolute path, which `path` held
  // before it was shown relative.
  std::string filePath{};
};

// Counts the run has reached so far; read by the progress display while it runs.
struct RunCounters {
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> cached{0};
  std::atomic<std::size_t> failed{0};
};

struct RunSettings {
  std::string host;
  std::string port;
  int batch = 8;
  int jobs = 1;
  // Once set (by another thread) no more batches are taken; those in flight finish.
  const std::atomic<bool>* stopRequested = nullptr;
  // Whether the run ends early (RunEnd::kNoModel) once every photo so far failed
  // because the service has no model session.
  bool endWhenNoModel = false;
  // Where photos that miss the cache are recognised by their content: a photo whose
  // bytes were scored before is answered from there, as from the cache, and a photo
  // scored now is kept there. Null when photos are not recognised so.
  PhotoContents* contents = nullptr;
  // The score cache of the service the client started, where a photo recognised by
  // its content is stored under its own id and time; null for any other service.
  Cache* ownCache = nullptr;
};

enum class RunEnd {
  // Every batch was taken, or no more were once a stop was requested.
  kComplete,
  // Every photo so far failed because the service has no model session: the rest
  // would fail the same way.
  kNoModel,
};

struct RunResult {
  // The photos the run reached, in the order given.
  std::vector<PhotoOutcome> outcomes;
  RunEnd end = RunEnd::kComplete;
};

// Scores `photos`. A photo that cannot be read, sent or scored is an outcome with
// its reason, and so is each photo of a request that failed (the service refused it
// or could not be reached); the run goes on with the others.
RunResult scorePhotoFiles(const std::vector<PhotoFile>& photos, const RunSettings& settings,
                          RunCounters& counters);

}  // namespace photo_scorer
