// What one run of the client is asked to do, as its command line says: the options
// the parser fills and the run reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "grouping/grouping.h"
#include "metadata/metadata.h"

namespace photo_scorer {

enum class OutputFormat { kTable, kCsv, kJson };

struct ClientOptions {
  // "HOST:PORT" of a running service; empty when the client starts its own.
  std::string server;
  // Passed on to the service the client starts.
  std::string model;
  std::string lib;
  std::string cache;
  // Whether --cache was given; otherwise each model gets a cache of its own.
  bool cacheGiven = false;
  // The model is the one installed with the client, filled in for a command line that
  // named no service (none of --server, --model, --lib, --cache): the user service
  // is used instead when one answers.
  bool tryUserService = false;
  int batch = 8;
  int jobs = 1;
  OutputFormat format = OutputFormat::kTable;
  // Ratings written into XMP sidecars beside the photos.
  SidecarSettings xmp;
  // Files and folders named on the command line, in the order given.
  std::vector<std::string> paths;

  // Following links to folders, and choosing what the report lists.
  bool followLinks = false;
  std::optional<float> minScore;
  std::optional<std::size_t> top;
  // The report goes to this file instead of standard output.
  std::string outputFile;
  // Paths below the folder named on the command line instead of absolute ones.
  bool relativePaths = false;
  // A page of thumbnails goes to this file too; none when empty.
  std::string htmlFile;
  // Near-duplicates and bursts gathered into groups, with the time window in
  // seconds that links photos taken close together.
  bool group = false;
  double groupWindowSeconds = kDefaultGroupWindowSeconds;

  // A model to check (with `lib`) instead of scoring photos.
  std::string checkModel;

  // Pruning the score cache instead of scoring photos; with `dryRun`, only listing
  // what would go.
  bool prune = false;
  bool dryRun = false;
};

// What the command line asks for: a run, the help text or the version.
struct ParsedCommand {
  bool helpRequested = false;
  bool versionRequested = false;
  ClientOptions options;
};

}  // namespace photo_scorer
