// Reading "/score" request bodies: speed in MB of body per second for one 12 MB
// photo (plain, with every "/" escaped as some JSON writers do, and with a byte
// that is not UTF-8) and for many small photos; and the peak memory of reading and base64-decoding
// a 500 MB request, as a multiple of the body's size. Writing JSON strings: speed
// in MB of text per second for the ids and reasons of a large reply (the service's
// escaping) and for long texts as the client writes them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "throughput_log.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

std::string randomBase64(std::size_t length, std::mt19937& random) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(length, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  return text;
}

// `text` with every "/" escaped as "\/".
std::string withEscapedSlashes(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size() * 2);
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A request body followed by the padding the reader needs; built in place so
// that making it never holds two copies.
std::string makeBody(std::size_t photoCount, std::size_t base64Bytes, bool escapeSlashes) {
  std::mt19937 random(7);
  ScoreRequestWriter request;
  request.reserve(photoCount * (base64Bytes * (escapeSlashes ? 2 : 1) + 100) + kScoreBodyPadding);
  for (std::size_t i = 0; i < photoCount; ++i) {
    std::string text = randomBase64(base64Bytes, random);
    if (escapeSlashes) text = withEscapedSlashes(text);
    request.addEncodedPhoto("/photos/IMG_" + std::to_string(i) + ".jpg", 1700000000, text);
  }
  std::string body = request.finish();
  body.append(kScoreBodyPadding, ' ');
  return body;
}

std::string_view withoutPadding(const std::string& body) {
  return std::string_view(body).substr(0, body.size() - kScoreBodyPadding);
}

void read(benchmark::State& state, const std::string& name, const std::string& body) {
  const std::string_view json = withoutPadding(body);
  runTimed(state, name, json.size(), [&] {
    Result<ScoreRequestReader> reader = ScoreRequestReader::open(json);
    if (!reader) return state.SkipWithError(reader.error().message().c_str());
    ScoreRequest part;
    while (!reader->atEnd()) {
      if (!reader->readPart(part, kPhotosPerPart)) return state.SkipWithError("part unread");
      benchmark::DoNotOptimize(part);
    }
  });
}

void BM_ReadOnePhoto(benchmark::State& state) {
  static const std::string body = makeBody(1, 12'000'000, false);
  read(state, "read one 12 MB photo", body);
}
BENCHMARK(BM_ReadOnePhoto)->Unit(benchmark::kMillisecond);

void BM_ReadOnePhotoEscapedSlashes(benchmark::State& state) {
  static const std::string body = makeBody(1, 12'000'000, true);
  read(state, "read one 12 MB photo, escaped slashes", body);
}
BENCHMARK(BM_ReadOnePhotoEscapedSlashes)->Unit(benchmark::kMillisecond);

void BM_ReadOnePhotoMalformedUtf8(benchmark::State& state) {
  static const std::string body = [] {
    std::string made = makeBody(1, 12'000'000, false);
    made[made.find(".jpg")] = '\xff';
    return made;
  }();
  read(state, "read one 12 MB photo, a malformed byte in the id", body);
}
BENCHMARK(BM_ReadOnePhotoMalformedUtf8)->Unit(benchmark::kMillisecond);

void BM_ReadManySmallPhotos(benchmark::State& state) {
  static const std::string body = makeBody(1000, 12'000, false);
  read(state, "read 1000 photos of 12 kB", body);
}
BENCHMARK(BM_ReadManySmallPhotos)->Unit(benchmark::kMillisecond);

// Texts like photo paths: mostly plain ASCII, with a character outside ASCII, a
// quotation mark or a control character now and then, as names from real folders
// hold them.
std::string pathLikeText(std::size_t length, std::mt19937& random) {
  constexpr std::string_view kPieces[] = {
      "/photos/",    "2024-07-14", "IMG_", "4711", ".jpg",         "holiday", " ",
      "caf\xc3\xa9", "\"",         "\t",   "<b>",  "\xe2\x80\xa8", "\xff"};
  constexpr std::size_t kPlainPieces = 7;
  std::string text;
  while (text.size() < length) {
    // One piece in eight is one that is escaped or is not ASCII.
    const std::size_t piece = random() % 8 == 0
                                  ? kPlainPieces + random() % (std::size(kPieces) - kPlainPieces)
                                  : random() % kPlainPieces;
    text += kPieces[piece];
  }
  text.resize(length);
  return text;
}

void BM_WriteReplyOfManyResults(benchmark::State& state) {
  static const std::vector<std::string> ids = [] {
    std::mt19937 random(11);
    std::vector<std::string> made;
    for (int i = 0; i < 20'000; ++i) made.push_back(pathLikeText(40 + random() % 80, random));
    return made;
  }();
  std::vector<ScoreResult> results;
  std::size_t textBytes = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ScoreResult result{ids[i], 0.5f, i % 3 == 0};
    if (i % 10 == 0) result.FailureReason = "invalid JPEG format: bad Huffman code in " + ids[i];
    textBytes += ids[i].size() + (result.FailureReason ? result.FailureReason->size() : 0);
    results.push_back(std::move(result));
  }
  std::size_t written = 0;
  runTimed(state, "write a reply of 20000 results", textBytes, [&] {
    ScoreReplyEncoder encoder(FailureReasons::kWritten,
                              [&](std::string_view bytes) { written += bytes.size(); });
    for (const ScoreResult& result : results) encoder.add(result);
    encoder.finish();
  });
  benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_WriteReplyOfManyResults)->Unit(benchmark::kMillisecond);

void BM_WriteLongText(benchmark::State& state) {
  const auto escaping = static_cast<JsonEscaping>(state.range(0));
  static const std::string text = [] {
    std::mt19937 random(13);
    return pathLikeText(4'000'000, random);
  }();
  std::string out;
  runTimed(state,
           escaping == JsonEscaping::kHtmlSafe ? "write a 4 MB text, HTML-safe"
                                               : "write a 4 MB text, minimal",
           text.size(), [&] {
             out.clear();
             appendJsonString(out, text, escaping);
             benchmark::DoNotOptimize(out.data());
           });
}
BENCHMARK(BM_WriteLongText)
    ->ArgName("escaping")
    ->Arg(static_cast<int>(JsonEscaping::kHtmlSafe))
    ->Arg(static_cast<int>(JsonEscaping::kMinimal))
    ->Unit(benchmark::kMillisecond);

// Resident set figures of this process, from /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// What the service holds for a request of N bytes: the body, then the decoded
// bytes of every photo at once. The peak above the body should stay near 0.75 N
// (the decoded bytes) and must not reach N + 200 MB.
void BM_PeakMemoryOf500MBRequest(benchmark::State& state) {
  const bool malformedUtf8 = state.range(0) != 0;
  std::string body = makeBody(50, 10'000'000, false);
  // One byte that is not UTF-8 inside an id sends the reader down its repairing path.
  if (malformedUtf8) body[body.find(".jpg")] = '\xff';
  const std::string_view json = withoutPadding(body);
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak from the current size
    const double before = static_cast<double>(statusBytes("VmRSS"));
    Result<ScoreRequestReader> reader = ScoreRequestReader::open(json);
    ScoreRequest request;
    if (!reader || !reader->readPart(request, kPhotosPerPart)) {
      state.SkipWithError("the body does not read");
      break;
    }
    std::vector<std::vector<std::uint8_t>> decoded;
    for (const PhotoInput& photo : request.Photos) decoded.push_back(*decodeBase64(photo.JPEGB64));
    const double peak = static_cast<double>(statusBytes("VmHWM"));
    state.counters["body_MB"] = static_cast<double>(json.size()) / 1e6;
    state.counters["peak_above_body_MB"] = (peak - before) / 1e6;
    state.counters["peak_in_bodies"] = peak / static_cast<double>(json.size());
  }
}
BENCHMARK(BM_PeakMemoryOf500MBRequest)
    ->ArgName("malformed_utf8")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace photo_scorer

int main(int argc, char** argv) {
  return photo_scorer::runBenchmarksAndPrintThroughput(argc, argv);
}
