#include "client/run_listing.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "client/grouped_outcomes.h"
#include "client/html_page.h"
#include "client/photo_selection.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace {

// The list in the format asked for; JSON carries the summary too.
std::string formatList(const std::vector<PhotoOutcome>& outcomes, OutputFormat format,
                       const RunSummary& summary, bool grouped) {
  switch (format) {
    case OutputFormat::kTable:
      return formatTable(outcomes, grouped);
    case OutputFormat::kCsv:
      return formatCsv(outcomes, grouped);
    case OutputFormat::kJson:
      return formatJson(outcomes, summary, grouped);
  }
  return {};
}

// The number of scored photos at the front of outcomes in report order.
std::size_t scoredCount(const std::vector<PhotoOutcome>& ordered) {
  std::size_t count = 0;
  while (count < ordered.size() && ordered[count].score) ++count;
  return count;
}

// Each found photo's modification time in nanoseconds, by its path.
std::unordered_map<std::string, std::int64_t> fileTimesOf(const std::vector<PhotoFile>& photos) {
  std::unordered_map<std::string, std::int64_t> times;
  for (const PhotoFile& photo : photos) times.emplace(photo.path, photo.mtimeNs);
  return times;
}

}  // namespace

std::string cannotWrite(const std::string& path) {
  return "cannot write '" + path + "': " + std::strerror(errno);
}

RunListing::RunListing(const ClientOptions& options, const std::vector<PhotoFile>& photos,
                       std::string ownFilesFolder, std::function<void(const std::string&)> complain)
    : options_(options),
      photos_(photos),
      ownFilesFolder_(std::move(ownFilesFolder)),
      complain_(std::move(complain)) {}

std::vector<PhotoOutcome> RunListing::listedPhotos(std::vector<PhotoOutcome> outcomes) {
  // Before the report order, whose ties go by the path shown.
  if (options_.relativePaths) showRelativePaths(outcomes);
  std::vector<PhotoOutcome> ordered = reportOrder(std::move(outcomes));
  if (options_.group) ordered = groupScored(std::move(ordered));
  std::vector<PhotoOutcome> listed = selectPhotos(
      std::move(ordered), PhotoSelection{options_.minScore, options_.top, options_.group});
  if (!options_.htmlFile.empty()) loadPreviewsOf(listed);
  return listed;
}

// Shows each photo by its path below the folder named on the command line.
void RunListing::showRelativePaths(std::vector<PhotoOutcome>& outcomes) const {
  std::unordered_map<std::string, std::string> relative;
  for (const PhotoFile& photo : photos_) relative.emplace(photo.path, photo.relativePath);
  for (PhotoOutcome& outcome : outcomes) outcome.shownPath = relative[outcome.filePath];
}

// Gives the scored photos at or above --min their groups, by the difference hashes
// of their thumbnails and their capture times (else their files' times).
std::vector<PhotoOutcome> RunListing::groupScored(std::vector<PhotoOutcome> ordered) {
  if (options_.minScore) {
    ordered = selectPhotos(std::move(ordered), PhotoSelection{options_.minScore, {}});
  }
  loadPreviewsOf(ordered);
  std::unordered_map<std::string, std::int64_t> fileTimes = fileTimesOf(photos_);
  std::vector<GroupedPhoto> scored(scoredCount(ordered));
  for (std::size_t i = 0; i < scored.size(); ++i) {
    const PhotoPreview& preview = previews_[ordered[i].filePath];
    std::int64_t fileTime = fileTimes[ordered[i].filePath];
    scored[i].hashed = preview.thumbnail.has_value();
    scored[i].hash = preview.thumbnail ? preview.thumbnail->differenceHash : 0;
    scored[i].captureTimeNs =
        preview.thumbnail ? preview.thumbnail->captureTimeNs.value_or(fileTime) : fileTime;
  }
  auto windowNs = static_cast<std::int64_t>(options_.groupWindowSeconds * 1e9);
  return groupOutcomes(std::move(ordered), scored, windowNs);
}

// Loads the previews of the scored photos of `outcomes` that have none yet, through
// the thumbnails' cache among the client's own files.
void RunListing::loadPreviewsOf(const std::vector<PhotoOutcome>& outcomes) {
  std::unordered_map<std::string, std::int64_t> fileTimes = fileTimesOf(photos_);
  std::vector<ThumbnailCache::PhotoKey> keys;
  for (const PhotoOutcome& outcome : outcomes) {
    if (!outcome.score || previews_.contains(outcome.filePath)) continue;
    keys.push_back({outcome.filePath, fileTimes[outcome.filePath]});
  }
  if (keys.empty()) return;
  PreviewRequest request;
  request.cacheFile = thumbnailCacheFile(ownFilesFolder_);
  request.jobs = options_.jobs;
  request.reportProblem = complain_;
  std::vector<PhotoPreview> loaded = loadPreviews(keys, request);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    previews_.emplace(keys[i].path, std::move(loaded[i]));
  }
}

Status RunListing::writeList(const RunSummary& summary, const std::vector<PhotoOutcome>& listed,
                             std::FILE*& out) const {
  std::string text = formatList(listed, options_.format, summary, options_.group);
  std::string summaryLine = formatSummary(summary) + "\n";
  bool summaryBelow = options_.format == OutputFormat::kTable && out == stdout;
  if (summaryBelow) text += summaryLine;
  std::fputs(text.c_str(), out);
  // A reader of standard output that goes away early (head) is no failure of the run;
  // a file that could not be written is.
  Status written;
  if ((std::fflush(out) != 0 || std::ferror(out)) && out != stdout) {
    written = fail(cannotWrite(options_.outputFile));
  } else if (!summaryBelow) {
    std::fputs(summaryLine.c_str(), stderr);
  }
  if (out != stdout) {
    bool closed = std::fclose(out) == 0;
    out = stdout;
    if (!closed && written) written = fail(cannotWrite(options_.outputFile));
  }
  return written;
}

Status RunListing::writePage(const RunSummary& summary,
                             const std::vector<PhotoOutcome>& listed) const {
  return writeHtmlPage(options_.htmlFile, listed, previews_, options_.xmp.rating.stars,
                       formatSummary(summary));
}

}  // namespace photo_scorer
