#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "service_client/service_client.h"

namespace photo_scorer {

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

  auto service = ServiceProcess::launch(ServiceSettings{binary, "m", "l", "c"});
  ASSERT_TRUE(service) << service.error().message();
  ASSERT_TRUE((*service)->waitUntilListening());
  (*service)->stop();
  std::filesystem::remove_all(folder);
}

std::ptrdiff_t openDescriptorCount() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator());
}

constexpr std::string_view kCannotLimit = "cannot limit the processes of this test's user";

// Runs in a child of its own and says what went wrong, or nothing. fork fails for a
// user at its limit of processes, a limit that root is exempt from; so root first
// becomes "nobody" there.
std::string startWithoutRoomForAProcess() {
  if (geteuid() == 0 && setuid(65534) != 0) return std::string(kCannotLimit);
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) != 0) return std::string(kCannotLimit);
  limit.rlim_cur = 0;
  if (setrlimit(RLIMIT_NPROC, &limit) != 0) return std::string(kCannotLimit);
  std::ptrdiff_t before = openDescriptorCount();
  auto service = ServiceProcess::launch(ServiceSettings{"/bin/true", "m", "l", "c"});
  if (service) return "the service started despite the limit";
  if (!service.error().message().starts_with("fork: ")) {
    return "the start failed before fork: " + service.error().message();
  }
  std::ptrdiff_t after = openDescriptorCount();
  if (after != before) return std::to_string(after - before) + " descriptors left open";
  return {};
}

TEST(ServiceProcess, FailedForkLeavesNoDescriptorOpen) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string problem = startWithoutRoomForAProcess();
    _exit(write(report[1], problem.data(), problem.size()) < 0 ? 1 : 0);
  }
  close(report[1]);
  std::string problem;
  char chunk[256];
  for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;) problem.append(chunk, got);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (problem == kCannotLimit) GTEST_SKIP() << problem;
  EXPECT_EQ(problem, "");
}

}  // namespace

}  // namespace photo_scorer
