// The service's performance table: every figure measured on the real binary in
// one run, each against its floor or goal.
//
// A photo's floor is what no service can avoid for it: libjpeg-turbo's
// full-resolution decode of the raw planes into warm (reused) memory, plus one
// bare ONNX Runtime Run of the model, both timed in this process between the
// service's requests, so that both sides share whatever load the machine is
// under. The machine is shared and noisy, so figures are ratios of medians.
//
// Usage: performance_table_bench CORPUS_FOLDER MODEL.onnx SCRATCH_FOLDER
// (scripts/bench makes the corpus and the model and runs this.)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bare_session.h"
#include "base64_text.h"
#include "bench_service.h"
#include "cache_rows.h"
#include "common/common.h"
#include "platform/platform.h"
#include "scorer/scorer.h"
#include "warm_decoder.h"
#include "wire/wire.h"

namespace photo_scorer {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColdRounds = 3;
constexpr int kAllPhotosRounds = 3;
constexpr int kClientRounds = 2;
constexpr int kMemoryClients = 8;
constexpr int kCachedPhotos = 10000;
constexpr int kCachedRounds = 5;
constexpr double kLargeMegapixels = 10;

struct Photo {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string base64;
  double megapixels = 0;
  bool progressive = false;
};

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  Result<std::string> text = readFile(path);
  if (!text) throw std::runtime_error(path + ": " + text.error().message());
  return {text->begin(), text->end()};
}

// The JPEG files of `folder`, by name; each is decoded once, which also warms
// the decoder's memory.
std::vector<Photo> loadCorpus(const std::string& folder, WarmDecoder& decoder) {
  std::vector<Photo> photos;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".jpg") continue;
    Photo photo;
    photo.name = entry.path().filename().string();
    photo.bytes = fileBytes(entry.path().string());
    photo.base64 = base64(std::string(photo.bytes.begin(), photo.bytes.end()));
    decoder.decode(photo.bytes);
    photo.megapixels = decoder.megapixels();
    photo.progressive = decoder.progressive();
    photos.push_back(std::move(photo));
  }
  if (photos.empty()) throw std::runtime_error("no .jpg photos in " + folder);
  std::ranges::sort(photos, {}, &Photo::name);
  return photos;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Step>
double timed(Step step) {
  const Clock::time_point start = Clock::now();
  step();
  return secondsSince(start);
}

double median(std::vector<double> samples) {
  std::ranges::sort(samples);
  return samples[samples.size() / 2];
}

// ONNX Runtime's pool threads spin for a while after a Run. A pause before each
// timed step lets the previous step's threads, here or in the service, go idle.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// A fresh id for every photo sent, so that no request is answered from the cache.
// All have one length, so that a body can take a new one in place.
std::string coldId() {
  static std::atomic<int> next = 0;
  char id[16];
  std::snprintf(id, sizeof id, "cold-%08d", next++);
  return id;
}

// A single-photo request, encoded once and sent again and again, each time with
// a fresh id written over the last, so that repeating it allocates nothing.
class ColdRequest {
 public:
  explicit ColdRequest(std::string body) : body_(std::move(body)) {}

  const std::string& renewed() {
    const std::string id = coldId();
    body_.replace(body_.find("cold-"), id.size(), id);
    return body_;
  }

 private:
  std::string body_;
};

std::string requestBody(const std::vector<const Photo*>& photos) {
  ScoreRequestWriter body;
  for (const Photo* photo : photos) body.addEncodedPhoto(coldId(), 1, photo->base64);
  return body.finish();
}

std::string singlePhotoBody(const Photo& photo) { return requestBody({&photo}); }

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

// Every photo scored afresh (a failed photo gets score 0) or, with `cached`,
// every photo answered from the cache.
void expectAnswered(const ServiceReply& reply, std::size_t photos, bool cached = false) {
  const std::string mark = cached ? "\"cached\":true" : "\"cached\":false";
  if (reply.status != 200 || occurrences(reply.body, mark) != photos ||
      occurrences(reply.body, "\"score\":0,") != 0) {
    throw std::runtime_error("the service did not answer as expected: " +
                             reply.body.substr(0, 300));
  }
}

void post(ServiceConnection& connection, const std::string& body, std::size_t photos) {
  expectAnswered(replied(connection.post(kScoreRoute, body)), photos);
}

struct ColdFigures {
  std::vector<double> requestSeconds;  // median per photo
  std::vector<double> floorSeconds;    // per photo: warm decode + bare Run
  double decodeFaults = 0;             // minor page faults per floor decode
};

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Each photo in a single-photo request, then its floor decode and one bare Run,
// in rounds over the corpus.
ColdFigures measureColdSingles(const std::vector<Photo>& photos, ServiceConnection& connection,
                               WarmDecoder& decoder, BareSession& bare) {
  std::vector<std::vector<double>> requests(photos.size()), decodes(photos.size());
  std::vector<double> runs;
  std::vector<ColdRequest> coldRequests;
  for (const Photo& photo : photos) coldRequests.emplace_back(singlePhotoBody(photo));
  // What was allocated since the corpus was loaded moved the decoder's memory:
  // one more pass makes it warm again.
  for (const Photo& photo : photos) decoder.decode(photo.bytes);
  long faults = 0;
  for (int round = 0; round < kColdRounds; ++round) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const std::string& body = coldRequests[i].renewed();
      settle();
      requests[i].push_back(timed([&] { post(connection, body, 1); }));
      settle();
      const long before = minorFaults();
      decodes[i].push_back(timed([&] { decoder.decode(photos[i].bytes); }));
      faults += minorFaults() - before;
      runs.push_back(timed([&] { bare.run(); }));
    }
  }
  ColdFigures figures;
  const double run = median(runs);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    figures.requestSeconds.push_back(median(requests[i]));
    figures.floorSeconds.push_back(median(decodes[i]) + run);
  }
  figures.decodeFaults = double(faults) / double(kColdRounds * photos.size());
  return figures;
}

double measureAllPhotosRequest(const std::vector<Photo>& photos, ServiceConnection& connection) {
  std::vector<const Photo*> all;
  for (const Photo& photo : photos) all.push_back(&photo);
  std::vector<double> seconds;
  for (int round = 0; round < kAllPhotosRounds; ++round) {
    const std::string body = requestBody(all);
    settle();
    seconds.push_back(timed([&] { post(connection, body, photos.size()); }));
  }
  return median(seconds);
}

// `clients` clients at once, each on its own connection sending every photo in a
// single-photo request, starting at different photos; gives photos per second.
// Every request is encoded, and every connection opened, before the clock starts.
double photosPerSecond(const std::vector<Photo>& photos, const BenchService& service, int clients) {
  std::vector<std::vector<std::string>> bodies(clients);
  for (int c = 0; c < clients; ++c) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      bodies[c].push_back(
          singlePhotoBody(photos[(i + c * photos.size() / clients) % photos.size()]));
    }
  }
  std::vector<std::unique_ptr<ServiceConnection>> connections;
  for (int c = 0; c < clients; ++c) connections.push_back(service.openConnection());
  std::vector<std::exception_ptr> failures(clients);
  settle();
  const double seconds = timed([&] {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        try {
          for (const std::string& body : bodies[c]) post(*connections[c], body, 1);
        } catch (...) {
          failures[c] = std::current_exception();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return double(clients * photos.size()) / seconds;
}

// A fresh service's peak resident memory after `kMemoryClients` clients have
// each sent every photo, in MiB.
double peakMemoryUnderLoad(const std::vector<Photo>& photos, const std::string& model,
                           const std::string& scratch) {
  BenchService service(model, scratch + "/memory.db");
  photosPerSecond(photos, service, kMemoryClients);
  return service.peakResidentKiB() / 1024;
}

// The folder where users keep their score caches: $XDG_CACHE_HOME, or ~/.cache.
std::string userCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') throw std::runtime_error("HOME is not set");
  return std::string(home) + "/.cache";
}

// A folder of its own beside the users' caches (so on their file system, which
// may well not be the one of the scratch folder), removed when this goes away.
class FolderBesideUserCaches {
 public:
  FolderBesideUserCaches() {
    std::filesystem::create_directories(userCacheFolder());
    std::string pattern = userCacheFolder() + "/photo-scorer-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~FolderBesideUserCaches() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FolderBesideUserCaches(const FolderBesideUserCaches&) = delete;
  FolderBesideUserCaches& operator=(const FolderBesideUserCaches&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The smallest JPEG a client may send: start and end of image around an APP0
// header, 22 bytes (never decoded, as every photo is cached).
constexpr char kTinyJpegBase64[] = "/9j/4AAQSkZJRgABAQAAAQABAAD/2Q==";

// Photos per second of a request of kCachedPhotos photos that are all cached, as
// a user meets it: the cache file in a folder beside the users' caches, written
// beforehand by another program (a plain SQLite connection), ids that are paths,
// and either no photo bytes (cache probes, as the client offers a batch to the
// cache) or a tiny JPEG each. Each request goes on a connection of its own.
double cachedPhotosPerSecond(const std::string& model, bool withTinyJpeg) {
  std::vector<std::string> ids;
  ScoreRequestWriter request;
  for (int i = 0; i < kCachedPhotos; ++i) {
    char id[64];
    std::snprintf(id, sizeof id, "/home/user/Pictures/2026/holiday/IMG_%05d.jpg", i);
    ids.push_back(id);
    if (withTinyJpeg) {
      request.addEncodedPhoto(id, 1700000000123456789, kTinyJpegBase64);
    } else {
      request.addCacheProbe(id, 1700000000123456789);
    }
  }
  const std::string body = request.finish();
  FolderBesideUserCaches folder;
  const std::string cachePath = folder.path() + "/scores.sqlite";
  fillCacheFile(cachePath, ids, 1700000000123456789);
  BenchService service(model, cachePath);
  expectAnswered(replied(ServiceConnection(service.host(), service.port()).post(kScoreRoute, body)),
                 kCachedPhotos, true);
  std::vector<double> seconds;
  for (int round = 0; round < kCachedRounds; ++round) {
    seconds.push_back(timed([&] {
      replied(ServiceConnection(service.host(), service.port()).post(kScoreRoute, body));
    }));
  }
  return kCachedPhotos / median(seconds);
}

double sum(const std::vector<double>& values) {
  double total = 0;
  for (double value : values) total += value;
  return total;
}

void printPhotos(const std::vector<Photo>& photos, const ColdFigures& cold) {
  std::printf("%-44s %6s %5s %9s %11s %6s\n", "photo", "MP", "mode", "floor ms", "request ms",
              "ratio");
  for (std::size_t i = 0; i < photos.size(); ++i) {
    std::printf("%-44s %6.1f %5s %9.1f %11.1f %6.2f\n", photos[i].name.c_str(),
                photos[i].megapixels, photos[i].progressive ? "prog" : "base",
                cold.floorSeconds[i] * 1e3, cold.requestSeconds[i] * 1e3,
                cold.requestSeconds[i] / cold.floorSeconds[i]);
  }
  std::printf("floor decodes: %.0f minor page faults each (warm memory)\n\n", cold.decodeFaults);
}

struct Row {
  std::string figure;
  std::string measured;
  std::string goal;
  bool met;
};

void printTable(const std::vector<Row>& rows) {
  std::printf("%-66s %9s %9s  %s\n", "figure (one run)", "measured", "goal", "met");
  for (const Row& row : rows) {
    std::printf("%-66s %9s %9s  %s\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str(),
                row.met ? "yes" : "no");
  }
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

int run(const std::string& corpus, const std::string& model, const std::string& scratch) {
  neverReturnFreedMemory();
  WarmDecoder decoder;
  const std::vector<Photo> photos = loadCorpus(corpus, decoder);
  Result<std::vector<float>> tensor = preprocessImage(photos.front().bytes);
  if (!tensor) throw std::runtime_error(photos.front().name + ": " + tensor.error().message());
  BareSession bare(fileBytes(model), *tensor);
  bare.run();

  std::printf("%zu photos of %s, model %s, %u cores\n\n", photos.size(), corpus.c_str(),
              model.c_str(), std::thread::hardware_concurrency());
  std::filesystem::create_directories(scratch);
  ColdFigures cold;
  double allPhotosSeconds = 0;
  double oneClient = 0, twoClients = 0;
  {
    BenchService service(model, scratch + "/cold.db");
    ServiceConnection connection(service.host(), service.port());
    // The first request also waits for the worker to open its session.
    post(connection, singlePhotoBody(photos.front()), 1);
    cold = measureColdSingles(photos, connection, decoder, bare);
    allPhotosSeconds = measureAllPhotosRequest(photos, connection);
    for (int round = 0; round < kClientRounds; ++round) {
      oneClient += photosPerSecond(photos, service, 1);
      twoClients += photosPerSecond(photos, service, 2);
    }
  }
  const double peakMiB = peakMemoryUnderLoad(photos, model, scratch);
  const double cachedIdsRate = cachedPhotosPerSecond(model, false);
  const double cachedTinyRate = cachedPhotosPerSecond(model, true);
  // The machine is shared: the load it was under goes with the cache figures.
  double load[1] = {0};
  getloadavg(load, 1);

  printPhotos(photos, cold);
  const double floors = sum(cold.floorSeconds);
  std::size_t worst = 0;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (cold.requestSeconds[i] / cold.floorSeconds[i] >
        cold.requestSeconds[worst] / cold.floorSeconds[worst]) {
      worst = i;
    }
  }
  // The photos that cost a service the most beyond its floor: progressive ones,
  // whose decoder holds every coefficient, of 10 megapixels or more.
  double largeProgressiveRequests = 0, largeProgressiveFloors = 0;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (photos[i].progressive && photos[i].megapixels >= kLargeMegapixels) {
      largeProgressiveRequests += cold.requestSeconds[i];
      largeProgressiveFloors += cold.floorSeconds[i];
    }
  }
  const double coldRatio = sum(cold.requestSeconds) / floors;
  const double worstRatio = largeProgressiveRequests / largeProgressiveFloors;
  const double allRatio = allPhotosSeconds / floors;
  const double clientsRatio = twoClients / oneClient;
  printTable({
      {"cold single-photo requests, whole corpus / floor", fixed(coldRatio, 2), "<= 1.25",
       coldRatio <= 1.25},
      {"worst photos (progressive, 10+ MP) / floor", fixed(worstRatio, 2), "<= 1.4",
       worstRatio <= 1.4},
      {"one request holding all " + std::to_string(photos.size()) + " photos / sum of floors",
       fixed(allRatio, 2), "<= 0.7", allRatio <= 0.7},
      {"photos/s with 2 clients / with 1 client (single-photo requests)", fixed(clientsRatio, 2),
       ">= 1.8", clientsRatio >= 1.8},
      {"all-cached request of 10,000 photos, ids only, photos/s",
       fixed(cachedIdsRate / 1e3, 0) + " k", ">= 100 k", cachedIdsRate >= 100e3},
      {"all-cached request of 10,000 photos, a tiny JPEG each, photos/s",
       fixed(cachedTinyRate / 1e3, 0) + " k", ">= 100 k", cachedTinyRate >= 100e3},
      {"peak resident memory, 8 clients on the corpus, MiB", fixed(peakMiB, 0), "<= 330",
       peakMiB <= 330},
  });
  std::printf(
      "\nsum of floors %.0f ms; one all-photos request %.0f ms; %.2f photos/s with 1 "
      "client, %.2f with 2; the worst single photo %s at %.2f x its floor\n",
      floors * 1e3, allPhotosSeconds * 1e3, oneClient / kClientRounds, twoClients / kClientRounds,
      photos[worst].name.c_str(), cold.requestSeconds[worst] / cold.floorSeconds[worst]);
  std::printf("the cached figures: cache file in %s, load average %.2f (1 minute)\n",
              userCacheFolder().c_str(), load[0]);
  return 0;
}

}  // namespace
}  // namespace photo_scorer

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER MODEL.onnx SCRATCH_FOLDER\n", argv[0]);
    return 2;
  }
  try {
    return photo_scorer::run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "performance_table_bench: %s\n", failure.what());
    return 1;
  }
}
