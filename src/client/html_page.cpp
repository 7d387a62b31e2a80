/*
 * Turns the listed photos into one HTML page and writes it to a file. Outcomes with a score become
 * sheet photos, joined with their previews and stars; the others become failures with their error
 * text. Both keep the order of the list, and the whole page is built in memory before the file is
 * opened.
 */
#include "client/html_page.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "contact_sheet/contact_sheet.h"
#include "platform/platform.h"

namespace photo_scorer {

namespace {

// `outcome.score` must be set, as it is dereferenced unchecked; writeHtmlPage() calls this for
// scored outcomes only.
SheetPhoto sheetPhoto(const PhotoOutcome& outcome,
                      const std::unordered_map<std::string, PhotoPreview>& previews,
                      const StarThresholds& stars) {
  SheetPhoto photo;
  photo.shownPath = outcome.listedPath();
  photo.filePath = outcome.filePath;
  photo.score = *outcome.score;
  photo.stars = starsFor(*outcome.score, stars);
  photo.cached = outcome.cached;
  photo.group = outcome.group;
  photo.best = outcome.bestOfGroup;
  // Previews are keyed by `filePath`, not by the listed path; a photo without an entry is still
  // shown, with a problem text instead of a thumbnail.
  auto found = previews.find(outcome.filePath);
  if (found == previews.end()) {
    photo.thumbnailProblem = "not made";
  } else if (found->second.thumbnail) {
    const StoredThumbnail& thumbnail = *found->second.thumbnail;
    photo.thumbnailJpeg = thumbnail.jpeg;
    photo.thumbnailWidth = thumbnail.width;
    photo.thumbnailHeight = thumbnail.height;
  } else {
    photo.thumbnailProblem = found->second.problem;
  }
  return photo;
}

}  // namespace

Status writeHtmlPage(const std::string& file, const std::vector<PhotoOutcome>& listed,
                     const std::unordered_map<std::string, PhotoPreview>& previews,
                     const StarThresholds& stars, const std::string& summaryLine) {
  SheetContent content;
  content.summary = summaryLine;
  for (const PhotoOutcome& outcome : listed) {
    if (outcome.score) {
      content.photos.push_back(sheetPhoto(outcome, previews, stars));
    } else {
      content.failures.push_back({outcome.listedPath(), outcome.filePath, outcome.error});
    }
  }
  std::string page = writeContactSheet(content);
  std::FILE* out = openOutputFile(file);
  bool written = out != nullptr && std::fwrite(page.data(), 1, page.size(), out) == page.size();
  // Saved before fclose(), which may change errno.
  int error = errno;
  // Buffered bytes may reach the disk only here, so a failed close fails the page too, unless an
  // earlier error is already held.
  if (out != nullptr && std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return fail("cannot write '" + file + "': " + std::strerror(error));
  return {};
}

}  // namespace photo_scorer
