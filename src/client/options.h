// The client's command line: what to score, through which service, and how to show it.
#pragma once

#include <string>
#include <vector>

#include "client/rating_sidecars.h"
#include "common/error.h"

namespace photo_scorer {

enum class OutputFormat { kTable, kCsv, kJson };

struct ClientOptions {
  // "HOST:PORT" of a running service; empty when the client starts its own.
  std::string server;
  // Passed on to the service the client starts.
  std::string model;
  std::string lib;
  std::string cache;
  int batch = 8;
  int jobs = 1;
  OutputFormat format = OutputFormat::kTable;
  // Ratings written into XMP sidecars beside the photos.
  SidecarSettings xmp;
  // Files and folders named on the command line, in the order given.
  std::vector<std::string> paths;
};

// What the command line asks for: a run, or the help text.
struct ParsedCommand {
  bool helpRequested = false;
  ClientOptions options;
};

// Parses argv. `defaultJobs`, `defaultCache` and `defaultLib` (none when empty) fill
// options left out. An error's text is one line for the user, without the program name.
Result<ParsedCommand> parseCommandLine(int argc, char* const argv[], int defaultJobs,
                                       const std::string& defaultCache,
                                       const std::string& defaultLib = {});

// The --help text, for standard output.
std::string usageText(const std::string& program, const std::string& defaultCache,
                      const std::string& defaultLib = {});

}  // namespace photo_scorer
