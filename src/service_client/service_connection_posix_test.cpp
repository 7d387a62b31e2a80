#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service_client/service_client.h"

namespace photo_scorer {

namespace {

// What the stand-in service does with one request it has read whole.
enum class Turn {
  kReply,             // answers "got BODY" and keeps the connection
  kReplyThenClose,    // answers, then closes as an idle connection is closed
  kCloseBeforeReply,  // closes without a byte of the reply
  kResetBeforeReply,  // resets the connection without a byte of the reply
  kCutOff,            // sends the reply but its last bytes, then closes
  kResetAfterPartOf,  // sends the reply but its last bytes, then resets
};

// A stand-in for the service on 127.0.0.1 that serves its connections one after
// another: the n-th connection follows the n-th script, one turn per request; a
// request past its script, or on a connection past the scripts, is answered. Every
// request body read is recorded in order.
class StandInService {
 public:
  explicit StandInService(std::vector<std::vector<Turn>> scripts) : scripts_(std::move(scripts)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("stand-in service cannot listen");
    }
    port_ = std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { serve(); });
  }

  // Its client must have closed its connection: the one being served ends then.
  ~StandInService() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

  const std::string& port() const { return port_; }

  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  void serve() {
    for (std::size_t connection = 0;; ++connection) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::vector<Turn> script =
          connection < scripts_.size() ? scripts_[connection] : std::vector<Turn>{};
      serveConnection(fd, script);
    }
  }

  void serveConnection(int fd, const std::vector<Turn>& script) {
    std::string received;
    for (std::size_t turn = 0;; ++turn) {
      std::optional<std::string> body = readRequest(fd, received);
      if (!body) break;
      {
        std::lock_guard lock(mutex_);
        bodies_.push_back(*body);
      }
      std::string text = "got " + *body;
      std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
      std::string part = reply.substr(0, reply.size() - 3);
      switch (turn < script.size() ? script[turn] : Turn::kReply) {
        case Turn::kReply:
          sendAll(fd, reply);
          continue;
        case Turn::kReplyThenClose:
          sendAll(fd, reply);
          break;
        case Turn::kCloseBeforeReply:
          break;
        case Turn::kResetBeforeReply:
          resetOnClose(fd);
          break;
        case Turn::kCutOff:
          sendAll(fd, part);
          break;
        case Turn::kResetAfterPartOf:
          sendAll(fd, part);
          resetOnClose(fd);
          break;
      }
      break;
    }
    close(fd);
  }

  // The body of the next request on `fd`; none once the client has closed.
  // `received` keeps bytes read past the request.
  static std::optional<std::string> readRequest(int fd, std::string& received) {
    std::size_t headerEnd;
    while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore(fd, received)) return std::nullopt;
    }
    std::string header = received.substr(0, headerEnd);
    std::ranges::transform(header, header.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t field = header.find("content-length:");
    std::size_t length = field == std::string::npos ? 0 : std::stoul(header.substr(field + 15));
    std::size_t bodyStart = headerEnd + 4;
    while (received.size() < bodyStart + length) {
      if (!readMore(fd, received)) return std::nullopt;
    }
    std::string body = received.substr(bodyStart, length);
    received.erase(0, bodyStart + length);
    return body;
  }

  static bool readMore(int fd, std::string& received) {
    char bytes[4096];
    ssize_t got = recv(fd, bytes, sizeof bytes, 0);
    if (got <= 0) return false;
    received.append(bytes, static_cast<std::size_t>(got));
    return true;
  }

  static void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Closing then sends a reset instead of an orderly end.
  static void resetOnClose(int fd) {
    linger abort{.l_onoff = 1, .l_linger = 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }

  const std::vector<std::vector<Turn>> scripts_;
  int listener_ = -1;
  std::string port_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
};

constexpr char kLost[] = "lost the connection to the service at ";

// The reply's body, or kLost for a request that lost its connection.
std::string outcome(const Result<ServiceReply>& reply) {
  if (reply) return reply->body;
  const std::string& message = reply.error().message();
  return message.starts_with(kLost) ? kLost : message;
}

// Two requests, "first" then "second", on one connection whose service behaves
// as the scripts say.
struct RetryCase {
  const char* name;
  std::vector<std::vector<Turn>> scripts;
  std::vector<std::string> outcomes;
  // The bodies the service read, in order: a request sent again shows twice.
  std::vector<std::string> received;
};

class ServiceConnectionRetryTest : public testing::TestWithParam<RetryCase> {};

TEST_P(ServiceConnectionRetryTest, SendsAgainOnlyWhatNoReplyHadStartedFor) {
  const RetryCase& c = GetParam();
  StandInService service(c.scripts);
  std::vector<std::string> outcomes;
  {
    // A time limit only so that a mistake fails instead of hanging.
    ServiceConnection connection("127.0.0.1", service.port(), std::chrono::seconds(30));
    for (const char* body : {"first", "second"}) {
      outcomes.push_back(outcome(connection.post("/score", body)));
    }
  }
  EXPECT_EQ(outcomes, c.outcomes);
  EXPECT_EQ(service.bodies(), c.received);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceConnectionRetryTest,
    testing::Values(RetryCase{"ClosedBeforeTheReply",
                              {{Turn::kReply, Turn::kCloseBeforeReply}},
                              {"got first", "got second"},
                              {"first", "second", "second"}},
                    RetryCase{"ResetBeforeTheReply",
                              {{Turn::kReply, Turn::kResetBeforeReply}},
                              {"got first", "got second"},
                              {"first", "second", "second"}},
                    RetryCase{"ClosedWhileIdle",
                              {{Turn::kReplyThenClose}},
                              {"got first", "got second"},
                              {"first", "second"}},
                    RetryCase{"ReplyCutOff",
                              {{Turn::kReply, Turn::kCutOff}},
                              {"got first", kLost},
                              {"first", "second"}},
                    RetryCase{"ReplyCutOffByAReset",
                              {{Turn::kReply, Turn::kResetAfterPartOf}},
                              {"got first", kLost},
                              {"first", "second"}},
                    // A connection opened for the request is not one the service may have
                    // closed while idle.
                    RetryCase{"NewConnectionClosedBeforeTheReply",
                              {{Turn::kCloseBeforeReply}},
                              {kLost, "got second"},
                              {"first", "second"}},
                    RetryCase{"SentAgainOnlyOnce",
                              {{Turn::kReply, Turn::kCloseBeforeReply}, {Turn::kCloseBeforeReply}},
                              {"got first", kLost},
                              {"first", "second", "second"}}),
    [](const testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace photo_scorer
