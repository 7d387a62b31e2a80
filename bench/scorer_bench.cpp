// What the service adds to scoring one photo with a NIMA-sized model: a cold
// "/score" request (the photo is not cached) on the real binary, against the sum
// of the two parts no service can avoid, measured in the same run: preparing the
// photo's tensor (preprocessImage) and one bare ONNX Runtime Run of the model.
//
// The model is made on first use by scripts/make_bench_model.py. ONNX Runtime
// runs with its default options in the service and here alike.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "scorer/ort_runtime.h"
#include "scorer/preprocess.h"
#include "scorer/scorer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kModel = std::string(BUILD_DIR) + "/bench/nima_bench.onnx";
const std::string kPhoto = std::string(SOURCE_DIR) + "/tests/reference/ycc420_600x400.jpg";

void fail(const std::string& why) { throw std::runtime_error(why); }

std::vector<std::uint8_t> readFile(const std::string& path) {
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

// The service binary on port 0, killed when this goes away.
class Service {
 public:
  Service(const std::string& cacheFile) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) fail("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string binary = std::string(BUILD_DIR) + "/photo-scorer";
    std::vector<std::string> args = {binary,  "--port",    "0",       "--model", kModel,
                                     "--lib", ORT_LIBRARY, "--cache", cacheFile};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      fail("cannot start " + binary);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    log_ = fdopen(pipeFds[0], "r");
    char line[4096];
    const std::string marker = "listening on 127.0.0.1:";
    while (port_ == 0 && std::fgets(line, sizeof line, log_) != nullptr) {
      std::string text(line);
      if (auto at = text.find(marker); at != std::string::npos) {
        port_ = std::stoi(text.substr(at + marker.size()));
      }
    }
    if (port_ == 0) fail("service did not start");
    // Keep reading the log so that the service never blocks on a full pipe.
    drain_ = std::thread([this] {
      char rest[4096];
      while (std::fgets(rest, sizeof rest, log_) != nullptr) {
      }
    });
  }

  ~Service() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    drain_.join();
    std::fclose(log_);
  }

  int port() const { return port_; }

 private:
  pid_t pid_ = 0;
  FILE* log_ = nullptr;
  int port_ = 0;
  std::thread drain_;
};

// One persistent HTTP/1.1 connection.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      fail("cannot connect");
    }
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Connection() { close(fd_); }

  // The reply body of a POST that must answer 200.
  std::string Post(const std::string& path, const std::string& body) {
    std::string request = "POST " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
      ssize_t n = send(fd_, request.data() + sent, request.size() - sent, 0);
      if (n <= 0) fail("send failed");
      sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    std::size_t headerEnd;
    while ((headerEnd = reply.find("\r\n\r\n")) == std::string::npos) receiveMore(reply);
    if (reply.compare(0, 12, "HTTP/1.1 200") != 0) fail("reply: " + reply.substr(0, 40));
    std::size_t lengthAt = reply.find("Content-Length: ");
    if (lengthAt == std::string::npos || lengthAt > headerEnd) fail("reply has no length");
    std::size_t length = std::stoul(reply.substr(lengthAt + 16));
    while (reply.size() < headerEnd + 4 + length) receiveMore(reply);
    return reply.substr(headerEnd + 4, length);
  }

 private:
  void receiveMore(std::string& reply) {
    char chunk[4096];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) fail("connection closed");
    reply.append(chunk, static_cast<std::size_t>(n));
  }

  int fd_ = -1;
};

// One session on the model, run with ONNX Runtime's C API and nothing around it.
class BareSession {
 public:
  BareSession(std::vector<float>& input) {
    Result<std::unique_ptr<OrtRuntime>> started = OrtRuntime::Start(ORT_LIBRARY);
    if (!started) fail(started.error().message());
    runtime_ = std::move(*started);
    const OrtApi& api = runtime_->api();
    std::vector<std::uint8_t> model = readFile(kModel);
    OrtSessionOptions* options = nullptr;
    check(api.CreateSessionOptions(&options));
    check(api.CreateSessionFromArray(runtime_->env(), model.data(), model.size(), options,
                                     &session_));
    api.ReleaseSessionOptions(options);
    const std::int64_t shape[] = {1, 3, kTensorSide, kTensorSide};
    check(api.CreateTensorWithDataAsOrtValue(runtime_->memoryInfo(), input.data(),
                                             kTensorSize * sizeof(float), shape, 4,
                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input_));
  }
  ~BareSession() {
    runtime_->api().ReleaseValue(input_);
    runtime_->api().ReleaseSession(session_);
  }

  void Run() {
    const char* inputName = "input";
    const char* outputName = "predictions";
    OrtValue* output = nullptr;
    check(runtime_->api().Run(session_, nullptr, &inputName, &input_, 1, &outputName, 1, &output));
    runtime_->api().ReleaseValue(output);
  }

 private:
  void check(OrtStatus* status) {
    if (status != nullptr) fail(runtime_->TakeError(status).message());
  }

  std::unique_ptr<OrtRuntime> runtime_;
  OrtSession* session_ = nullptr;
  OrtValue* input_ = nullptr;
};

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

// Each iteration times one cold request, then one preprocessImage and one bare
// Run, so that the three share whatever load the machine is under. The iteration
// time is the request's; the parts and the ratio come as counters, from medians.
void coldRequestAgainstParts(benchmark::State& state, const std::string& cacheFolder,
                             const std::vector<std::uint8_t>& jpeg) {
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  if (!tensor) fail(tensor.error().message());
  Service service(cacheFolder + "/cache.db");
  Connection connection(service.port());
  BareSession bare(*tensor);
  const std::string photo = base64(jpeg);
  int nextId = 0;
  auto coldRequest = [&] {
    std::string body = "{\"photos\":[{\"id\":\"bench-" + std::to_string(nextId++) +
                       "\",\"jpeg_b64\":\"" + photo + "\",\"file_mtime\":1}]}";
    std::string reply = connection.Post("/score", body);
    if (reply.find("\"cached\":false") == std::string::npos ||
        reply.find("\"score\":0,") != std::string::npos) {
      fail("photo not scored: " + reply);
    }
  };
  // The first request also waits for the worker to open its session.
  coldRequest();
  bare.Run();

  std::vector<double> requests, preprocess, runs;
  for (auto _ : state) {
    settle();
    Clock::time_point start = Clock::now();
    coldRequest();
    requests.push_back(secondsSince(start));
    state.SetIterationTime(requests.back());

    settle();
    start = Clock::now();
    benchmark::DoNotOptimize(preprocessImage(jpeg));
    preprocess.push_back(secondsSince(start));
    start = Clock::now();
    bare.Run();
    runs.push_back(secondsSince(start));
  }
  double parts = median(preprocess) + median(runs);
  state.counters["request_ms"] = median(requests) * 1e3;
  state.counters["preprocess_ms"] = median(preprocess) * 1e3;
  state.counters["bare_run_ms"] = median(runs) * 1e3;
  state.counters["service_adds_pct"] = (median(requests) / parts - 1.0) * 100.0;
}

// The same comparison without the HTTP layer and the cache: Score of an in-process
// Scorer, whose queue hand-over to the worker is all it adds to the two parts.
void scoreAgainstParts(benchmark::State& state, const std::vector<std::uint8_t>& jpeg) {
  Result<std::vector<float>> tensor = preprocessImage(jpeg);
  if (!tensor) fail(tensor.error().message());
  Result<std::unique_ptr<Scorer>> scorer = NewScorer(ORT_LIBRARY, kModel);
  if (!scorer) fail(scorer.error().message());
  BareSession bare(*tensor);
  if (!(*scorer)->Score(jpeg)) fail("photo not scored");
  bare.Run();

  std::vector<double> scores, preprocess, runs;
  for (auto _ : state) {
    settle();
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize((*scorer)->Score(jpeg));
    scores.push_back(secondsSince(start));
    state.SetIterationTime(scores.back());

    settle();
    start = Clock::now();
    benchmark::DoNotOptimize(preprocessImage(jpeg));
    preprocess.push_back(secondsSince(start));
    start = Clock::now();
    bare.Run();
    runs.push_back(secondsSince(start));
  }
  (*scorer)->Close();
  double parts = median(preprocess) + median(runs);
  state.counters["score_ms"] = median(scores) * 1e3;
  state.counters["preprocess_ms"] = median(preprocess) * 1e3;
  state.counters["bare_run_ms"] = median(runs) * 1e3;
  state.counters["scorer_adds_pct"] = (median(scores) / parts - 1.0) * 100.0;
}

std::string scratchFolder(const std::filesystem::path& parent) {
  std::string pattern = (parent / "scorer-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed in " + parent.string());
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  makeModelIfMissing();
  const std::vector<std::uint8_t> jpeg = readFile(kPhoto);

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
