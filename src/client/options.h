// The client's command line: what to score, through which service, and how to show it.
#pragma once

#include <string>
#include <vector>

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
  // Files and folders named on the command line, in the order given.
  std::vector<std::string> paths;
};

// What the command line asks for: a run, or the help text.
struct ParsedCommand {
  bool helpRequested = false;
  ClientOptions options;
};

// Parses argv. `defaultJobs` and `defaultCache` fill options left out. An error's
// text is one line for the user, without the program name.
Result<ParsedCommand> parseCommandLine(int argc, char* const argv[], int defaultJobs,
                                       const std::string& defaultCache);

// The --help text, for standard output.
std::string usageText(const std::string& program, const std::string& defaultCache);

}  // namespace photo_scorer
