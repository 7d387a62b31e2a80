// contact_sheet: one self-contained HTML page of scored photos, best first, with
// their thumbnails, scores, stars and paths, the failed photos after them with their
// reasons, and the run's summary at the top.
//
// The page needs nothing from the network: its style is inline and its thumbnails
// are data: URIs. Every text taken from a file name is escaped, so that a name is
// always shown as text; each photo links to its file as a percent-encoded file://
// URL. Pure functions, safe from any number of threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace photo_scorer {

struct SheetPhoto {
  // The path as the list shows it (perhaps below the folder named on the command
  // line), and the absolute path the link opens.
  std::string shownPath;
  std::string filePath;
  float score = 0;
  int stars = 1;
  bool cached = false;
  // A JPEG file; empty when the photo has no thumbnail, `thumbnailProblem` then
  // says why.
  std::string thumbnailJpeg;
  int thumbnailWidth = 0;
  int thumbnailHeight = 0;
  std::string thumbnailProblem;
  // The photo's group and whether it is its group's best; no group when the photos
  // are not grouped.
  std::optional<std::size_t> group;
  bool best = false;
};

struct SheetFailure {
  std::string shownPath;
  std::string filePath;
  std::string reason;
};

struct SheetContent {
  // The run's summary line.
  std::string summary;
  // In the order shown: with groups, the photos of each group together, its best
  // first.
  std::vector<SheetPhoto> photos;
  std::vector<SheetFailure> failures;
};

// The page, UTF-8.
std::string writeContactSheet(const SheetContent& content);

// "file://" and the absolute `path` with every byte but letters, digits, "-._~"
// and "/" percent-encoded.
std::string fileUrl(std::string_view path);

}  // namespace photo_scorer
