// The real service binary for benchmarks that measure it from outside, started on
// port 0 and reached over loopback HTTP/1.1 through the client's own ServiceProcess
// and ServiceConnection. Failures throw, which ends the benchmark program with the
// reason.
#pragma once

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {

// The reply to a request; a request that got none throws.
inline ServiceReply replied(Result<ServiceReply> reply) {
  if (!reply) throw std::runtime_error(reply.error().message());
  return std::move(*reply);
}

// The service with `model`, the benchmarks' ONNX Runtime library and the cache file
// `cachePath`, listening once this is made and stopped when this goes away.
class BenchService {
 public:
  BenchService(const std::string& model, const std::string& cachePath) {
    auto launched = ServiceProcess::launch(
        ServiceSettings{std::string(BUILD_DIR) + "/photo-scorer", model, ORT_LIBRARY, cachePath});
    if (!launched) throw std::runtime_error(launched.error().message());
    process_ = std::move(*launched);
    if (auto listening = process_->waitUntilListening(); !listening) {
      throw std::runtime_error(listening.error().message());
    }
    auto hostPort = splitHostPort(process_->address());
    if (!hostPort) throw std::runtime_error(hostPort.error().message());
    host_ = hostPort->first;
    port_ = hostPort->second;
  }

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }

  // A connection opened at once (by a health check) rather than on its first
  // request, so that no timed request pays for opening it.
  std::unique_ptr<ServiceConnection> openConnection() const {
    auto connection = std::make_unique<ServiceConnection>(host_, port_);
    replied(connection->get(kHealthRoute));
    return connection;
  }

  // The peak resident memory of the running service so far (VmHWM), in KiB.
  double peakResidentKiB() const {
    std::ifstream status("/proc/" + std::to_string(process_->pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));  // in kB
    }
    throw std::runtime_error("no VmHWM for the service");
  }

 private:
  std::unique_ptr<ServiceProcess> process_;
  std::string host_;
  std::string port_;
};

}  // namespace photo_scorer
