// Speeds of the wire-format benchmarks in MB (10^6 bytes) of input per second of
// the benchmark thread's processor time (the machine is shared, so wall time says
// more about the neighbours), printed as plain lines after Google Benchmark's table.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>

namespace photo_scorer {

inline std::map<std::string, double>& throughputLog() {
  static std::map<std::string, double> log;
  return log;
}

inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the timed loop of `state`, calling `body` once per iteration, and records
// under `name` the speed of the last run over `inputBytes` per iteration.
template <typename Body>
void runTimed(benchmark::State& state, const std::string& name, std::size_t inputBytes, Body body) {
  const double start = threadSeconds();
  for (auto _ : state) body();
  const double elapsed = threadSeconds() - start;
  const double bytes = static_cast<double>(inputBytes) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  if (elapsed > 0) throughputLog()[name] = bytes / 1e6 / elapsed;
}

inline int runBenchmarksAndPrintThroughput(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, megabytesPerSecond] : throughputLog()) {
    std::printf("%s: %.0f MB/s\n", name.c_str(), megabytesPerSecond);
  }
  return 0;
}

}  // namespace photo_scorer
