// Stores from several writers at once, with the cache's default wait for locks and
// with busy_timeout(0) in the cache path (no wait: a store that meets another
// connection's lock fails at once and its score is lost).
//
// BM_Store: Set of fresh rows on one Cache from 1 or 8 threads. BM_ColdRequests:
// "/score" requests of photos that are not cached, from 1 or 8 clients at once on
// connections of their own, to the real service with the tiny test model, so that
// the cache's share of each request is as large as it gets; the rows found in the
// cache afterwards tell how many answered scores were lost.
//
// Argument `wait`: 0 = busy_timeout(0) in the path, 1 = the default wait.
// Counters: stored_per_s (stores that went in, per second of the run), lost (stores
// that failed), lost_pct (lost as a share of the scores answered or tried).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base64_text.h"
#include "bench_service.h"
#include "cache/cache.h"
#include "support/cache_files.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr int kClientRequests = 4;
constexpr int kPhotosPerRequest = 8;

std::string cachePath(const TempDir& folder, std::int64_t wait) {
  return folder.file("cache.db") + (wait == 0 ? "?_pragma=busy_timeout(0)" : "");
}

std::int64_t rowCount(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM scores", -1, &count, nullptr);
  std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
  sqlite3_finalize(count);
  sqlite3_close(db);
  return rows;
}

void setLossCounters(benchmark::State& state, double stored, double lost) {
  state.counters["stored_per_s"] = benchmark::Counter(stored, benchmark::Counter::kIsRate);
  state.counters["lost"] = lost;
  state.counters["lost_pct"] = stored + lost > 0 ? lost / (stored + lost) * 100 : 0;
}

// Shared by the threads of one BM_Store run: made by thread 0 before the timed
// loop, which every thread enters together, and dropped by it after the loop.
struct StoreTarget {
  TempDir folder;
  std::unique_ptr<Cache> cache;
  std::atomic<std::int64_t> nextId = 0;
  std::atomic<std::int64_t> stored = 0;
  std::atomic<std::int64_t> lost = 0;
};
std::unique_ptr<StoreTarget> storeTarget;

void BM_Store(benchmark::State& state) {
  if (state.thread_index() == 0) {
    storeTarget = std::make_unique<StoreTarget>();
    Result<std::unique_ptr<Cache>> cache = NewCache(cachePath(storeTarget->folder, state.range(0)));
    if (!cache) throw std::runtime_error("NewCache: " + cache.error().message());
    storeTarget->cache = std::move(*cache);
  }
  for (auto _ : state) {
    std::string id = "photo-" + std::to_string(storeTarget->nextId++);
    if (storeTarget->cache->Set(id, 1, 5.5f)) {
      ++storeTarget->stored;
    } else {
      ++storeTarget->lost;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    setLossCounters(state, static_cast<double>(storeTarget->stored),
                    static_cast<double>(storeTarget->lost));
    storeTarget.reset();
  }
}
BENCHMARK(BM_Store)->ArgName("wait")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

std::string readBytesOrFail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

void BM_ColdRequests(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const std::string photo =
      base64(readBytesOrFail(std::string(FIXTURES_DIR) + "/jpegs/small_420.jpg"));
  TempDir folder;
  BenchService service(std::string(FIXTURES_DIR) + "/models/first10.onnx",
                       cachePath(folder, state.range(1)));
  std::atomic<std::int64_t> nextId = 0;
  std::atomic<std::int64_t> answered = 0;
  auto sendRequests = [&] {
    ServiceConnection connection(service.host(), service.port());
    for (int request = 0; request < kClientRequests; ++request) {
      ScoreRequestWriter body;
      for (int k = 0; k < kPhotosPerRequest; ++k) {
        body.addEncodedPhoto("cold-" + std::to_string(nextId++), 1, photo);
      }
      ServiceReply reply = replied(connection.post(kScoreRoute, body.finish()));
      if (reply.status != 200) throw std::runtime_error("reply " + std::to_string(reply.status));
      answered += static_cast<std::int64_t>(countOf(reply.body, "\"cached\":false"));
    }
  };
  // The first requests also wait for the worker to open its session.
  sendRequests();
  const std::string cacheFile = folder.file("cache.db");
  const std::int64_t rowsBefore = rowCount(cacheFile);
  const std::int64_t answeredBefore = answered;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) threads.emplace_back(sendRequests);
    for (std::thread& thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * clients * kClientRequests * kPhotosPerRequest);
  const std::int64_t stored = rowCount(cacheFile) - rowsBefore;
  setLossCounters(state, static_cast<double>(stored),
                  static_cast<double>(answered - answeredBefore - stored));
}
BENCHMARK(BM_ColdRequests)
    ->ArgNames({"clients", "wait"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({8, 0})
    ->Args({8, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace photo_scorer

BENCHMARK_MAIN();
