// Base64 decoding speed, in MB of base64 text per second: a 12 MB photo's text
// in one line, and the same text broken into 76-character lines as mail does.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "throughput_log.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kTextBytes = 12 * 1000 * 1000;

std::string randomBase64(std::size_t length, std::size_t lineLength) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(42);
  std::string text;
  text.reserve(length + length / lineLength * 2);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(kAlphabet[random() % 64]);
    if ((i + 1) % lineLength == 0) text += "\r\n";
  }
  return text;
}

void decode(benchmark::State& state, const std::string& name, const std::string& text) {
  runTimed(state, name, text.size(), [&] {
    auto bytes = decodeBase64(text);
    if (!bytes) state.SkipWithError("the text did not decode");
    benchmark::DoNotOptimize(bytes);
  });
}

void BM_DecodeOneLine(benchmark::State& state) {
  static const std::string text = randomBase64(kTextBytes, kTextBytes + 1);
  decode(state, "base64, one line", text);
}
BENCHMARK(BM_DecodeOneLine)->Unit(benchmark::kMillisecond);

void BM_DecodeMimeLines(benchmark::State& state) {
  static const std::string text = randomBase64(kTextBytes, 76);
  decode(state, "base64, 76-character lines", text);
}
BENCHMARK(BM_DecodeMimeLines)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace photo_scorer

int main(int argc, char** argv) {
  return photo_scorer::runBenchmarksAndPrintThroughput(argc, argv);
}
