// What a run that scored photos lists, and where: the photos chosen by --min and
// --top, with --group gathered into groups by their thumbnails and capture times,
// shown by their paths below the folders named with --relative, written as a table,
// CSV or JSON to standard output or the --output file, and with --html a page of
// their thumbnails too. Main thread only.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/client_options.h"
#include "client/photo_previews.h"
#include "client/report.h"
#include "photos/photos.h"
#include "service_client/service_client.h"

namespace photo_scorer {

class RunListing {
 public:
  // `photos` are the photos found, which must outlive the choice of what is
  // listed; `ownFilesFolder` holds the thumbnails' cache; problems go to `complain`.
  RunListing(const ClientOptions& options, const std::vector<PhotoFile>& photos,
             std::string ownFilesFolder, std::function<void(const std::string&)> complain);

  // The outcomes the list shows, in its order, each with its shown path; the
  // thumbnails the page and the groups need are loaded on the way.
  std::vector<PhotoOutcome> listedPhotos(std::vector<PhotoOutcome> outcomes);

  // Writes the list and the summary line after it: on standard output below a table
  // written there, otherwise on standard error, so that CSV, JSON and a file hold the
  // list alone. Closes `out` when it is the --output file, and leaves it stdout.
  Status writeList(const RunSummary& summary, const std::vector<PhotoOutcome>& listed,
                   std::FILE*& out) const;

  // With --html: the page of the listed photos.
  Status writePage(const RunSummary& summary, const std::vector<PhotoOutcome>& listed) const;

 private:
  void showRelativePaths(std::vector<PhotoOutcome>& outcomes) const;
  std::vector<PhotoOutcome> groupScored(std::vector<PhotoOutcome> ordered);
  void loadPreviewsOf(const std::vector<PhotoOutcome>& outcomes);

  const ClientOptions& options_;
  const std::vector<PhotoFile>& photos_;
  std::string ownFilesFolder_;
  std::function<void(const std::string&)> complain_;
  // With --html or --group: the thumbnails and what groups the photos, by filePath.
  std::unordered_map<std::string, PhotoPreview> previews_;
};

// Why the output file could not be written, from errno.
std::string cannotWrite(const std::string& path);

}  // namespace photo_scorer
