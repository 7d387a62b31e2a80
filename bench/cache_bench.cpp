// Speed of the score cache: lookups that hit and stores on a cache of 100,000
// rows, and a "/score" request of 10,000 photos that are all cached, sent to the
// real service binary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base64_text.h"
#include "bench_service.h"
#include "cache/cache.h"
#include "cache_rows.h"
#include "support/cache_files.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr int kRows = 100000;
constexpr int kPhotosPerRequest = 10000;

std::string photoId(int i) {
  char id[48];
  std::snprintf(id, sizeof id, "0F3C9A2E-%05d-4B7D-9E61-5A8B2C4D6E7F", i);
  return id;
}

// A cache file of `rows` rows for ids photoId(0..rows-1), all at time 1.
std::string makeCacheFile(const std::string& path, int rows) {
  std::vector<std::string> ids;
  for (int i = 0; i < rows; ++i) ids.push_back(photoId(i));
  photo_scorer::fillCacheFile(path, ids, 1);
  return path;
}

Cache& sharedCache() {
  // The cache closes before its folder goes: members end in reverse order.
  static struct {
    TempDir folder;
    std::unique_ptr<Cache> cache =
        std::move(*NewCache(makeCacheFile(folder.file("cache.db"), kRows)));
  } shared;
  return *shared.cache;
}

void BM_GetHit(benchmark::State& state) {
  Cache& cache = sharedCache();
  std::mt19937 random(state.thread_index());
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  std::int64_t misses = 0;
  for (auto _ : state) {
    Result<std::optional<float>> score = cache.Get(photoId(pick(random)), 1);
    misses += !score || !*score;
    benchmark::DoNotOptimize(score);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["misses"] = static_cast<double>(misses);
}
BENCHMARK(BM_GetHit)->Threads(1)->Threads(2)->UseRealTime();

// Each store replaces an existing row in a transaction of its own, so its cost is
// mostly the journal and the file syncs of that transaction.
void BM_Set(benchmark::State& state) {
  Cache& cache = sharedCache();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  std::int64_t failures = 0;
  for (auto _ : state) {
    failures += !cache.Set(photoId(pick(random)), 1, 5.5f);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_Set)->UseRealTime();

std::string scoreRequestBody(const std::string& jpegB64) {
  ScoreRequestWriter body;
  for (int i = 0; i < kPhotosPerRequest; ++i) body.addEncodedPhoto(photoId(i), 1, jpegB64);
  return body.finish();
}

// range(0): 0 sends a token base64 text per photo, 1 the bytes of a real
// 600x400 JPEG (14 KB), as a client would; a cached photo is never decoded.
void BM_ScoreRequestAllCached(benchmark::State& state) {
  std::string jpeg;
  if (state.range(0) == 1) {
    std::ifstream in(std::string(SOURCE_DIR) + "/tests/reference/rgb_600x400.jpg",
                     std::ios::binary);
    jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    jpeg = "JPEG";
  }
  std::string body = scoreRequestBody(base64(jpeg));
  TempDir folder;
  // The service over a cache that holds every photo sent.
  BenchService service(std::string(FIXTURES_DIR) + "/models/first10.onnx",
                       makeCacheFile(folder.file("cache.db"), kPhotosPerRequest));
  ServiceReply reply =
      replied(ServiceConnection(service.host(), service.port()).post(kScoreRoute, body));
  std::size_t cached = 0;
  for (std::size_t at = 0; (at = reply.body.find("\"cached\":true", at)) != std::string::npos;
       ++at) {
    ++cached;
  }
  if (reply.status != 200 || cached != kPhotosPerRequest) {
    state.SkipWithError("the service did not answer every photo from the cache");
    return;
  }
  // Each request on a connection of its own.
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ServiceConnection(service.host(), service.port()).post(kScoreRoute, body));
  }
  state.SetItemsProcessed(state.iterations() * kPhotosPerRequest);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ScoreRequestAllCached)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace photo_scorer

BENCHMARK_MAIN();
