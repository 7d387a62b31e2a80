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
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kPhotos = 50;
constexpr std::size_t kPhotoText = 10'000'000;  // base64 characters per photo
constexpr double kMB = 1e6;

const std::string kBinary = std::string(BUILD_DIR) + "/photo-scorer";

void fail(const std::string& why) { throw std::runtime_error(why); }

// The service on port 0 with a model that does not exist: photos never get as
// far as the model, and nothing else needs one.
class Service {
 public:
  explicit Service(const std::string& cacheDir) {
    if (!std::filesystem::exists(kBinary)) fail(kBinary + " is not built");
    int pipeFds[2];
    if (pipe(pipeFds) != 0) fail("pipe");
    std::vector<std::string> args = {kBinary,     "-model", "/nonexistent/model.onnx", "-lib",
                                     ORT_LIBRARY, "-cache", cacheDir + "/scores.db"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (posix_spawn(&pid_, kBinary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      fail("cannot start " + kBinary);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    log_ = fdopen(pipeFds[0], "r");
    const std::string marker = "listening on 127.0.0.1:";
    char line[4096];
    while (fgets(line, sizeof line, log_) != nullptr) {
      std::string text(line);
      if (auto at = text.find(marker); at != std::string::npos) {
        port_ = std::stoi(text.substr(at + marker.size()));
        return;
      }
    }
    fail("the service did not start");
  }

  ~Service() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (log_ != nullptr) fclose(log_);
  }

  int port() const { return port_; }

  // Waits for the process to end (after "/shutdown") and gives its peak RSS.
  double peakRssMB() {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) fail("wait4");
    pid_ = -1;
    return static_cast<double>(usage.ru_maxrss) * 1024 / kMB;  // ru_maxrss is in KiB
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  FILE* log_ = nullptr;
};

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
  }
  ~Connection() { close(fd_); }

  void send(std::string_view data) {
    while (!data.empty()) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) fail("send failed");
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Reads one reply with a Content-Length; gives its status and body.
  std::pair<int, std::string> reply() {
    std::string data;
    char chunk[65536];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
      data.append(chunk, readSome(chunk));
    std::size_t lengthAt = data.find("Content-Length: ");
    std::size_t length = lengthAt < headerEnd ? std::stoul(data.substr(lengthAt + 16)) : 0;
    while (data.size() < headerEnd + 4 + length) data.append(chunk, readSome(chunk));
    return {std::stoi(data.substr(9, 3)), data.substr(headerEnd + 4, length)};
  }

 private:
  std::size_t readSome(char (&chunk)[65536]) {
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) fail("connection closed");
    return static_cast<std::size_t>(got);
  }

  int fd_ = -1;
};

std::string chunked(std::string_view piece) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  return std::string(size) + std::string(piece) + "\r\n";
}

void BM_PeakMemoryOf500MBRequest(benchmark::State& state) {
  bool chunkedBody = state.range(0) == 1;
  const std::string photoText(kPhotoText, 'A');  // decodes to zero bytes: not a JPEG
  std::vector<std::string> pieces = {"{\"photos\":["};
  for (std::size_t i = 0; i < kPhotos; ++i) {
    pieces.push_back((i ? ",{\"id\":\"photo" : "{\"id\":\"photo") + std::to_string(i) +
                     "\",\"file_mtime\":1,\"jpeg_b64\":\"");
    pieces.push_back("");  // stands for the photo's text
    pieces.push_back("\"}");
  }
  pieces.push_back("]}");
  std::size_t requestBytes = 0;
  for (const std::string& piece : pieces) requestBytes += piece.empty() ? kPhotoText : piece.size();

  double peakMB = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::string cacheDir = std::filesystem::temp_directory_path() / "request_memory_bench";
    std::filesystem::remove_all(cacheDir);
    Service service(cacheDir);
    Connection connection(service.port());
    auto start = std::chrono::steady_clock::now();
    std::string header = "POST /score HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    header += chunkedBody ? "Transfer-Encoding: chunked\r\n\r\n"
                          : "Content-Length: " + std::to_string(requestBytes) + "\r\n\r\n";
    connection.send(header);
    for (const std::string& piece : pieces) {
      std::string_view bytes = piece.empty() ? std::string_view(photoText) : piece;
      connection.send(chunkedBody ? chunked(bytes) : std::string(bytes));
    }
    if (chunkedBody) connection.send("0\r\n\r\n");
    auto [status, body] = connection.reply();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 200 || body.find("\"photo49\",\"score\":0") == std::string::npos) {
      state.SkipWithError(("unexpected reply " + std::to_string(status)).c_str());
      return;
    }
    connection.send("POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    connection.reply();
    peakMB = service.peakRssMB();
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

BENCHMARK_MAIN();
