#include "client/service_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// A service that announces its address but never answers a request: its listener
// takes connections (the kernel's backlog does) without ever reading them.
constexpr const char* kSilentService = R"(#!/usr/bin/python3
import socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
sys.stderr.write("2026/01/01 00:00:00 listening on 127.0.0.1:%d\n" % listener.getsockname()[1])
sys.stderr.flush()
time.sleep(600)
)";

TEST(ServiceProcess, StopEndsAServiceThatNeverAnswers) {
  std::string folder = (std::filesystem::temp_directory_path() / "silent-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::string binary = folder + "/silent-service";
  std::ofstream(binary) << kSilentService;
  chmod(binary.c_str(), 0755);

  auto service = ServiceProcess::Launch(ServiceSettings{binary, "m", "l", "c"});
  ASSERT_TRUE(service) << service.error().message();
  ASSERT_TRUE((*service)->waitUntilListening());
  (*service)->stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
