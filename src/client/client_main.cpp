#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/client.h"
#include "client/client_run.h"
#include "client/command_line.h"
#include "client/installed_files.h"
#include "common/common.h"
#include "platform/platform.h"
#include "service_client/service_client.h"

namespace photo_scorer {

int runClient(int argc, char* argv[], const char* version) {
  writeStandardStreamsAsBytes();
  showUtf8OnConsole();
  std::vector<int> interruptSignals = endingSignals();
  // Blocked before any thread exists, so every thread inherits the mask.
  blockSignals(interruptSignals);
  // A reader that goes away (a pipe into head) is a write error, not a kill.
  ignoreBrokenPipe();

  // Replaced by the cache of the model once the model is known.
  std::string cache = modelScoreFileNamed(defaultCacheFolder(), "HASH");
  std::string lib = installedOrtLibrary();
  std::string model = installedModel();
  // Paths in UTF-8 whatever the system's code page.
  std::vector<std::string> arguments = programArguments(argc, argv);
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  auto parsed = parseCommandLine(
      static_cast<int>(argumentPointers.size()), argumentPointers.data(),
      static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), cache, lib, model);
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\n", kClientName, parsed.error().message().c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kClientName);
    return 2;
  }
  if (parsed->helpRequested) {
    std::fputs(clientUsageText(kClientName, cache, lib, model).c_str(), stdout);
    return 0;
  }
  if (parsed->versionRequested) {
    std::printf("%s %s\n", kClientName, version);
    return 0;
  }
  // Thumbnails decode one photo after another, a progressive one into whole-image
  // arrays: reusing their memory saves faulting in fresh pages for each.
  if (!parsed->options.htmlFile.empty() || parsed->options.group) keepFreedMemory();
  ClientRun run(std::move(parsed->options), interruptSignals);
  return run.execute();
}

}  // namespace photo_scorer
