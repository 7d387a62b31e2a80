// Talking to a photo-scorer service: the HTTP connection and its rule for sending a
// request again, starting and stopping the client's own service process, asking it
// for its model ("/model"), scoring a list of photos through it, and the file name
// of each model's score cache. What became of each photo (PhotoOutcome) is shared
// with the client's list, page and sidecars.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cache/cache.h"
#include "common/common.h"
#include "photos/photos.h"
#include "platform/platform.h"
#include "wire/wire.h"

namespace photo_scorer {

// What became of one photo of a run: its score or why it has none, and, once the
// list is made, its group. Made by the scoring run; read by the sidecars, the list
// and the page.
struct PhotoOutcome {
  // The photo's canonical absolute path, from which its id at the service is made.
  std::string filePath;
  // Empty when the photo failed; `error` then says why, as far as the client knows.
  std::optional<float> score;
  bool cached = false;
  std::string error;
  // With --group, for a scored photo: its group, numbered from 1 in the order of
  // the groups' best photos, and whether it is its group's best.
  std::optional<std::size_t> group{};
  bool bestOfGroup = false;
  // With --relative: the path below the folder named on the command line, which the
  // list shows instead of `filePath`; empty otherwise.
  std::string shownPath{};

  // The path the list and the page show.
  const std::string& listedPath() const { return shownPath.empty() ? filePath : shownPath; }
};

// The client's keep-alive HTTP/1.1 connection to the service, used by one thread at
// a time.
//
// The connection is opened on the first request and opened again when a kept-alive
// connection turns out to have been closed by the other side. A request on a reused
// connection that the service closed before sending any byte of the reply is sent
// once more on a fresh one; a reply cut off after its first byte fails the request.
struct ServiceReply {
  int status = 0;
  std::string body;
};

class ServiceConnection {
 public:
  // `host` and `port` as in "127.0.0.1" and "8080". With a non-zero `replyTimeout` a
  // request fails when the other side stays silent that long; without, it waits as
  // long as the service takes (scoring a batch has no upper bound).
  ServiceConnection(std::string host, std::string port,
                    std::chrono::seconds replyTimeout = std::chrono::seconds(0));
  ~ServiceConnection();
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;

  Result<ServiceReply> get(std::string_view target);
  // The body is sent as it is, without being copied.
  Result<ServiceReply> post(std::string_view target, std::string_view body);

 private:
  struct State;
  Result<ServiceReply> request(bool post, std::string_view target, std::string_view body);
  std::unique_ptr<State> state_;
};

// Splits "HOST:PORT" at its last colon; an IPv6 host comes in brackets ("[::1]:8080"),
// and loses them. The port is a number from 1 to 65535. An error names what is wrong.
Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address);

// "HOST:PORT" again, with an IPv6 host in brackets.
std::string joinHostPort(std::string_view host, std::string_view port);

// A photo-scorer service started by the client for the length of one run.
//
// The service is started on port 0 in a process group of its own, so that Ctrl-C at
// the terminal reaches only the client, which then stops the service in order. Should
// the client die without doing so, the kernel ends the service too. Its standard error
// is read on a thread of its own: the announced address is taken from the
// "listening on" line, and every line is kept for the user. Safe to use from several
// threads.
//
// The service's log is a contract between the two programs: its lines are read by
// the texts of common/log_lines.h, the ones the service writes them with.
struct ServiceSettings {
  std::string binary;
  std::string model;
  std::string lib;
  std::string cache;
  // Started with -apply-orientation: each photo is turned upright by its EXIF
  // orientation before it is scored.
  bool applyOrientation = false;
};

class ServiceProcess {
 public:
  // Starts the service process; an error means it could not be run at all.
  static Result<std::unique_ptr<ServiceProcess>> launch(const ServiceSettings& settings);
  ~ServiceProcess();

  // Waits until the service announces its address. An error carries the lines the
  // service logged before it failed.
  Status waitUntilListening();

  // "127.0.0.1:PORT" as the service announced it.
  const std::string& address() const { return address_; }

  // The service's process id, for reading its figures under /proc while it runs.
  std::int64_t pid() const { return child_->id(); }

  // The messages the service logged so far, without their date and time.
  std::vector<std::string> logMessages() const;

  // Asks the service to end through "/shutdown" and waits for it and for the last of
  // its log; ends it with a signal when it does not answer or does not go. Safe to call
  // more than once.
  void stop();

 private:
  ServiceProcess() = default;
  void readLog(int fd);
  // Waits for the service to end, killing it after `timeout`, and keeps how it ended.
  void reap(std::chrono::milliseconds timeout);

  std::unique_ptr<ChildProcess> child_;
  std::string address_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  bool logClosed_ = false;
  bool stopped_ = false;
  std::optional<std::string> exitStatus_;
};

// The path of the service binary that sits beside the running client's executable.
std::string serviceBinaryBesideClient();

// What a service says of its model on "/model" (a ModelReply), and whether the
// client may score with it: a service whose model did not load, or does not fit,
// would fail every photo (or, for a model that does not fit, give scores that mean
// nothing), so the client stops before sending any.
//
// fetchServiceModel blocks its calling thread on one request; modelUnfit is pure.
// Any thread may call them.
//
// Asks the service at `host`:`port` for its model. Nothing when the service answers
// 404: it predates "/model" and is used as it is.
Result<std::optional<ModelReply>> fetchServiceModel(const std::string& host,
                                                    const std::string& port);

// Why no photo should be scored with the model, as one line for the user naming its
// path ("the model 'm.onnx' does not fit: REASON; REASON"); nothing when it fits.
std::optional<std::string> modelUnfit(const ModelReply& model);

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

// The score cache a started service uses when none is named: one file per model.
//
// A score belongs to the model that made it. A cache shared by every model would
// answer a new model with the old one's scores, so each model gets its own file,
// named from a hash of the model file's bytes: changing the model, even in place
// under the same name, changes the file. The services the client starts turn each
// photo upright by its EXIF orientation, which changes the scores of photos taken
// sideways; the file's name says so ("-upright"), so that the scores of a service
// that scores photos as stored are never mixed in.
// The folder of the default score caches: photo-scorer under $XDG_CACHE_HOME when
// that is an absolute path, else ~/.cache/photo-scorer.
std::string defaultCacheFolder();

// "FOLDER/scores-HASH-upright.sqlite" for the model at `modelPath`, HASH being the
// first 16 hex digits of the SHA-256 of its bytes.
Result<std::string> modelScoreFilePath(const std::string& folder, const std::string& modelPath);

// The same name for a given HASH (the usage text shows it with "HASH").
std::string modelScoreFileNamed(const std::string& folder, std::string_view hash);

}  // namespace photo_scorer
