// The real service binary for benchmarks that measure it from outside: started on
// port 0, found through its "listening on" log line, and talked to over loopback
// HTTP/1.1. Failures throw, which ends the benchmark program with the reason.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log_lines.h"

extern char** environ;

namespace photo_scorer {

// The service on an OS-assigned port with `model` and the cache file `cachePath`,
// killed when this goes away.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& model, const std::string& cachePath) {
    const std::string binary = std::string(BUILD_DIR) + "/photo-scorer";
    if (!std::filesystem::exists(binary)) throw std::runtime_error(binary + " is not built");
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {binary, "-port",     "0",      "-model", model,
                                     "-lib", ORT_LIBRARY, "-cache", cachePath};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
      close(pipeEnds[0]);
      throw std::runtime_error("cannot start " + binary);
    }
    log_ = fdopen(pipeEnds[0], "r");
    const std::string marker = std::string(kListeningOn) + "127.0.0.1:";
    char line[4096];
    while (port_ == 0 && std::fgets(line, sizeof line, log_) != nullptr) {
      std::string_view text(line);
      if (auto at = text.find(marker); at != std::string_view::npos) {
        port_ = std::stoi(std::string(text.substr(at + marker.size())));
      }
    }
    if (port_ == 0) {
      stop();
      std::fclose(log_);
      throw std::runtime_error("the service did not start");
    }
    // Keep reading the log so that the service never blocks on a full pipe.
    drain_ = std::thread([this] {
      char rest[4096];
      while (std::fgets(rest, sizeof rest, log_) != nullptr) {
      }
    });
  }

  ~ServiceProcess() {
    stop();
    drain_.join();
    std::fclose(log_);
  }

  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }

  // The peak resident memory of the running service so far (VmHWM), in MiB.
  double peakResidentMiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;  // in kB
    }
    throw std::runtime_error("no VmHWM for the service");
  }

  // Waits for the process to end (after "/shutdown") and gives its peak resident
  // memory in MB.
  double peakRssMB() {
    rusage usage{};
    if (wait4(pid_, nullptr, 0, &usage) != pid_) throw std::runtime_error("wait4 failed");
    pid_ = -1;
    return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;  // ru_maxrss is in KiB
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  int port_ = 0;
  std::thread drain_;
};

struct HttpReply {
  int status = 0;
  std::string body;
};

// One HTTP/1.1 connection to the service, kept open for as many requests as the
// caller sends on it.
class HttpConnection {
 public:
  explicit HttpConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      throw std::runtime_error("cannot connect");
    }
    // Small requests leave at once instead of waiting for the previous one's ack.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~HttpConnection() { close(fd_); }

  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void send(std::string_view data) {
    while (!data.empty()) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("send failed");
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Reads one reply; its body is as long as its Content-Length says, or empty
  // without one.
  HttpReply reply() {
    std::string data;
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) receiveMore(data);
    std::size_t lengthAt = data.find("Content-Length: ");
    std::size_t length = lengthAt < headerEnd ? std::stoul(data.substr(lengthAt + 16)) : 0;
    while (data.size() < headerEnd + 4 + length) receiveMore(data);
    return {std::stoi(data.substr(9, 3)), data.substr(headerEnd + 4, length)};
  }

  HttpReply post(std::string_view path, std::string_view body) {
    std::string request = "POST " + std::string(path) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n";
    // Sent apart, so that a large body is never copied.
    send(request);
    send(body);
    return reply();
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

}  // namespace photo_scorer
