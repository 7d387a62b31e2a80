// What the service adds to scoring one photo with a NIMA-sized model: a cold
// "/score" request (the photo is not cached) on the real binary, against the sum
// of the two parts no service can avoid, measured in the same run: preparing the
// photo's tensor (preprocessImage) and one bare ONNX Runtime Run of the model.
//
// The model is made on first use by scripts/make_bench_model.py. ONNX Runtime
// runs with its default options in the service and here alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bare_session.h"
#include "bench_service.h"
#include "scorer/scorer.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

using Clock = std::chrono::steady_clock;

const std::string kModel = std::string(BUILD_DIR) + "/bench/nima_bench.onnx";
const std::string kPhoto = std::string(SOURCE_DIR) + "/tests/reference/ycc420_600x400.jpg";

void fail(const std::string& why) { throw std::runtime_error(why); }

std::vector<std::uint8_t> readBytesOrFail(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void makeModelIfMissing() {
  if (std::filesystem::exists(kModel)) return;
  std::string command =
      "/usr/bin/python3 " + std::string(SOURCE_DIR) + "/scripts/make_bench_model.py " + kModel;
  if (std::system(command.c_str()) != 0) fail("could not make " + kModel);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = bytes[i] << 16;
    if (i + 1 < bytes.size()) group |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return text;
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ONNX Runtime's pool threads spin for a while after a Run. A pause before each
// timed step lets the previous step's threads, in this process or the service,
// go idle, so that they never take a core from the step being timed.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Each iteration times `whole` once, then one preprocessImage and one bare Run, so
// that the three share whatever load the machine is under. The iteration time is
// the whole step's; the parts and the ratio come as counters, from medians, named
// `wholeName`_ms and `addsName`_pct.
template <typename Step>
void timeAgainstParts(benchmark::State& state, const std::vector<std::uint8_t>& jpeg,
                      BareSession& bare, Step whole, const std::string& wholeName,
                      const std::string& addsName) {
  std::vector<double> wholes, preprocess, runs;
  for (auto _ : state) {
    settle();
    Clock::time_point start = Clock::now();
    whole();
    wholes.push_back(secondsSince(start));
    state.SetIterationTime(wholes.back());

    settle();
    start = Clock::now();
    benchmark::DoNotOptimize(preprocessImage(jpeg));
    preprocess.push_back(secondsSince(start));
    start = Clock::now();
    bare.run();
    runs.push_back(secondsSince(start));
  }
  double parts = median(preprocess) + median(runs);
  state.counters[wholeName + "_ms"] = median(wholes) * 1e3;
  state.counters["preprocess_ms"] = median(preprocess) * 1e3;
  state.counters["bare_run_ms"] = median(runs) * 1e3;
  state.counters[addsName + "_pct"] = (median(wholes) / parts - 1.0) * 100.0;
}

// A cold request (the photo is not cached) on the real binary against the parts.
void coldRequestAgainstParts(benchmark::State& state, const std::string& cacheFolder,
                             const std::vector<std::uint8_t>& jpeg) {
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  if (!tensor) fail(tensor.error().message());
  BenchService service(kModel, cacheFolder + "/cache.db");
  ServiceConnection connection(service.host(), service.port());
  BareSession bare(readBytesOrFail(kModel), *tensor);
  const std::string photo = base64(jpeg);
  int nextId = 0;
  auto coldRequest = [&] {
    ScoreRequestWriter body;
    body.addEncodedPhoto("bench-" + std::to_string(nextId++), 1, photo);
    ServiceReply reply = replied(connection.post(kScoreRoute, body.finish()));
    if (reply.status != 200) fail("reply status " + std::to_string(reply.status));
    if (reply.body.find("\"cached\":false") == std::string::npos ||
        reply.body.find("\"score\":0,") != std::string::npos) {
      fail("photo not scored: " + reply.body);
    }
  };
  // The first request also waits for the worker to open its session.
  coldRequest();
  bare.run();

  timeAgainstParts(state, jpeg, bare, coldRequest, "request", "service_adds");
}

// The same comparison without the HTTP layer and the cache: Score of an in-process
// Scorer, whose queue hand-over to the worker is all it adds to the two parts.
void scoreAgainstParts(benchmark::State& state, const std::vector<std::uint8_t>& jpeg) {
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  if (!tensor) fail(tensor.error().message());
  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, kModel);
  if (!scorer) fail(scorer.error().message());
  BareSession bare(readBytesOrFail(kModel), *tensor);
  if (!(*scorer)->Score(jpeg)) fail("photo not scored");
  bare.run();

  Scorer& inProcess = **scorer;
  timeAgainstParts(
      state, jpeg, bare, [&] { benchmark::DoNotOptimize(inProcess.Score(jpeg)); }, "score",
      "scorer_adds");
  inProcess.Close();
}

std::string scratchFolder(const std::filesystem::path& parent) {
  std::string pattern = (parent / "scorer-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed in " + parent.string());
  return pattern;
}

}  // namespace

int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  makeModelIfMissing();
  const std::vector<std::uint8_t> jpeg = readBytesOrFail(kPhoto);

  // Every new score is stored in the cache file, one transaction each: on a disk
  // that costs the file system's syncs, in memory (/dev/shm) next to nothing.
  std::vector<std::pair<std::string, std::string>> places = {
      {"disk", scratchFolder(std::filesystem::temp_directory_path())}};
  if (std::filesystem::is_directory("/dev/shm")) {
    places.emplace_back("memory", scratchFolder("/dev/shm"));
  }
  for (const auto& [name, folder] : places) {
    benchmark::RegisterBenchmark(
        ("ColdScoreRequest/cache_in_" + name).c_str(),
        [&jpeg, folder](benchmark::State& state) { coldRequestAgainstParts(state, folder, jpeg); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(100);
  }
  benchmark::RegisterBenchmark("ScorerScoreInProcess",
                               [&jpeg](benchmark::State& state) { scoreAgainstParts(state, jpeg); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(100);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& place : places) std::filesystem::remove_all(place.second);
  benchmark::Shutdown();
  return 0;
}

}  // namespace photo_scorer

int main(int argc, char** argv) { return photo_scorer::runBenchmarks(argc, argv); }
