// Peak memory of the real binary while it answers one 500 MB "/score" request.
//
// The request carries 50 photos of 10 MB base64 each. Their text decodes (to
// bytes that are not a JPEG, so each fails at once in the scorer), which makes
// the service hold what a request of real photos makes it hold: the body, and
// the decoded bytes of every pending photo. The figure to watch is peak_rss_MB
// against budget_MB = 2 x request + 200 MB. The request is streamed from one
// photo's text, so this program itself stays small.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench_service.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

constexpr std::size_t kPhotos = 50;
constexpr std::size_t kPhotoText = 10'000'000;  // base64 characters per photo
constexpr double kMB = 1e6;

// A loopback connection that sends a request's bytes as they are made, so that a
// request of any size is never held whole; the client's ServiceConnection sends a
// body it holds.
class StreamedRequest {
 public:
  explicit StreamedRequest(const std::string& port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      throw std::runtime_error("cannot connect");
    }
    // Small pieces leave at once instead of waiting for the previous one's ack.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~StreamedRequest() { close(fd_); }
  StreamedRequest(const StreamedRequest&) = delete;
  StreamedRequest& operator=(const StreamedRequest&) = delete;

  void send(std::string_view data) {
    while (!data.empty()) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("send failed");
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Reads the reply; its body is as long as its Content-Length says, or empty
  // without one.
  ServiceReply reply() {
    std::string data;
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) receiveMore(data);
    std::size_t lengthAt = data.find("Content-Length: ");
    std::size_t length = lengthAt < headerEnd ? std::stoul(data.substr(lengthAt + 16)) : 0;
    while (data.size() < headerEnd + 4 + length) receiveMore(data);
    return {std::stoi(data.substr(9, 3)), data.substr(headerEnd + 4, length)};
  }

 private:
  void receiveMore(std::string& data) {
    char chunk[65536];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) throw std::runtime_error("connection closed");
    data.append(chunk, static_cast<std::size_t>(got));
  }

  int fd_ = -1;
};

// Hands the request's body to `send` a photo at a time, as it is written.
void writeBody(const std::string& photoText, const std::function<void(std::string_view)>& send) {
  ScoreRequestWriter body;
  for (std::size_t i = 0; i < kPhotos; ++i) {
    body.addEncodedPhoto("photo" + std::to_string(i), 1, photoText);
    body.handOverWritten(send);
  }
  send(body.finish());
}

std::string chunked(std::string_view piece) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  return std::string(size) + std::string(piece) + "\r\n";
}

void BM_PeakMemoryOf500MBRequest(benchmark::State& state) {
  bool chunkedBody = state.range(0) == 1;
  const std::string photoText(kPhotoText, 'A');  // decodes to zero bytes: not a JPEG
  std::size_t requestBytes = 0;
  writeBody(photoText, [&requestBytes](std::string_view piece) { requestBytes += piece.size(); });

  double peakMB = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::string cacheDir = std::filesystem::temp_directory_path() / "request_memory_bench";
    std::filesystem::remove_all(cacheDir);
    {
      // A model that does not exist: photos never get as far as the model, and
      // nothing else needs one.
      BenchService service("/nonexistent/model.onnx", cacheDir + "/scores.db");
      StreamedRequest connection(service.port());
      auto start = std::chrono::steady_clock::now();
      std::string header = "POST /score HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      header += chunkedBody ? "Transfer-Encoding: chunked\r\n\r\n"
                            : "Content-Length: " + std::to_string(requestBytes) + "\r\n\r\n";
      connection.send(header);
      writeBody(photoText, [&](std::string_view piece) {
        if (chunkedBody) {
          connection.send(chunked(piece));
        } else {
          connection.send(piece);
        }
      });
      if (chunkedBody) connection.send("0\r\n\r\n");
      auto [status, body] = connection.reply();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (status != 200 || body.find("\"photo49\",\"score\":0") == std::string::npos) {
        state.SkipWithError(("unexpected reply " + std::to_string(status)).c_str());
        return;
      }
      // Read while the service runs; it is stopped at the end of this block, before
      // its cache folder goes.
      peakMB = service.peakResidentKiB() * 1024 / kMB;
    }
    std::filesystem::remove_all(cacheDir);
  }
  double requestMB = static_cast<double>(requestBytes) / kMB;
  state.counters["request_MB"] = requestMB;
  state.counters["peak_rss_MB"] = peakMB;
  state.counters["budget_MB"] = 2 * requestMB + 200;
  state.counters["reply_s"] = seconds;
  state.counters["MB_per_s"] = requestMB / seconds;
  std::printf("%s body: request %.0f MB, peak RSS %.0f MB, budget %.0f MB, answered in %.2f s\n",
              chunkedBody ? "chunked" : "sized", requestMB, peakMB, 2 * requestMB + 200, seconds);
}
BENCHMARK(BM_PeakMemoryOf500MBRequest)
    ->ArgName("chunked")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

}  // namespace photo_scorer

BENCHMARK_MAIN();
