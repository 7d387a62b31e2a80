/*
 * Builds the page by appending to one string from top to bottom: the style, the summary, the
 * photos, then the failures. The photos are neither sorted nor regrouped here, so the caller's
 * order decides both their sequence and how they fall into sections. Names, reasons and the
 * summary pass through escapeHtml before they join the markup, and file paths become URLs first.
 * Each append function closes the elements it opens, so they can be called one after another.
 */
#include <cstdio>
#include <span>

#include "contact_sheet/contact_sheet.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// The page's whole style: a grid of cards that wraps with the window.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;background:#f4f4f4;color:#222}"
    "h1{font-size:1.4em;margin:0 0 .3em}h2{font-size:1em;margin:0 0 .4em}"
    ".summary{margin:0 0 1em}"
    ".sheet{display:flex;flex-wrap:wrap;gap:14px;align-items:flex-start}"
    ".grid{display:flex;flex-wrap:wrap;gap:10px;list-style:none;margin:0;padding:0}"
    ".photos{flex:1 1 100%}"
    ".group{background:#e4e4e4;border-radius:6px;padding:8px}"
    ".photo{background:#fff;border:1px solid #ccc;border-radius:4px;padding:6px;width:244px}"
    ".photo.best{border:3px solid #2a7a2a;padding:4px}"
    ".photo a{display:block;text-align:center;min-height:60px}"
    ".photo a:focus{outline:3px solid #1a5fb4;outline-offset:2px}"
    ".photo img{max-width:240px;max-height:240px;width:auto;height:auto;display:block;"
    "margin:0 auto}"
    ".score{font-size:1.3em;font-weight:bold}.stars{color:#9a6b00}"
    ".facts{margin:.3em 0 0}.path{overflow-wrap:anywhere;font-size:.85em;margin:.2em 0 0}"
    ".tag{background:#2a7a2a;color:#fff;border-radius:3px;padding:0 .3em;font-size:.8em}"
    ".failures{margin-top:1.5em}.failures li{margin:.3em 0;overflow-wrap:anywhere}";

std::string scoreText(float score) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(score));
  return text;
}

// The result has five symbols whatever the number: 4 gives four filled stars and a hollow one, 0
// or less gives five hollow ones, and more than 5 gives five filled ones.
std::string starText(int stars) {
  std::string text;
  for (int i = 1; i <= 5; ++i) text += i <= stars ? "\u2605" : "\u2606";
  return text;
}

void appendPhoto(std::string& out, const SheetPhoto& photo) {
  // Formatted once, so that the data attribute, the alternative text and the visible score agree.
  std::string score = scoreText(photo.score);
  out += "<li class=\"photo";
  if (photo.best) out += " best";
  out += "\" data-score=\"" + score + "\"";
  // An ungrouped photo gets neither attribute; the "best" class and tag depend on the flag alone.
  if (photo.group) {
    out += " data-group=\"" + std::to_string(*photo.group) + "\" data-best=\"" +
           (photo.best ? "true" : "false") + "\"";
  }
  out += "><a href=\"" + escapeHtml(fileUrl(photo.filePath)) + "\">";
  if (!photo.thumbnailJpeg.empty()) {
    out += "<img src=\"data:image/jpeg;base64,";
    // The length is passed explicitly because JPEG data may contain zero bytes.
    appendBase64(out, std::span(reinterpret_cast<const std::uint8_t*>(photo.thumbnailJpeg.data()),
                                photo.thumbnailJpeg.size()));
    // The real size goes into the attributes and the style scales it down: 320 x 240 is shown as
    // 240 x 180.
    out += "\" width=\"" + std::to_string(photo.thumbnailWidth) + "\" height=\"" +
           std::to_string(photo.thumbnailHeight) + "\" alt=\"" + escapeHtml(photo.shownPath) +
           ", score " + score + "\">";
  } else {
    // The reason stands inside the link, so a photo without a thumbnail can still be opened.
    out += "no thumbnail: " + escapeHtml(photo.thumbnailProblem);
  }
  // The label makes a screen reader say "4 of 5 stars" instead of reading out five symbols.
  out += "</a><p class=\"facts\"><span class=\"score\">" + score +
         "</span> <span class=\"stars\" role=\"img\" aria-label=\"" + std::to_string(photo.stars) +
         " of 5 stars\">" + starText(photo.stars) + "</span> " +
         (photo.cached ? "from cache" : "newly scored");
  if (photo.best) out += " <span class=\"tag\">best</span>";
  out += "</p><p class=\"path\">" + escapeHtml(photo.shownPath) + "</p></li>\n";
}

// The photos from `first` on that share its group (all of them without groups).
std::size_t runEnd(const std::vector<SheetPhoto>& photos, std::size_t first) {
  // Starting one past `first`, which must be a valid index, keeps a run from being empty, so the
  // loop in appendPhotos always advances. Two missing groups compare equal, which puts
  // neighbouring ungrouped photos in one run. Groups 1, 1, 2 give the runs [0, 2) and [2, 3),
  // while 1, 2, 1 would give two sections headed "Group 1".
  std::size_t end = first + 1;
  while (end < photos.size() && photos[end].group == photos[first].group) ++end;
  return end;
}

void appendPhotos(std::string& out, const std::vector<SheetPhoto>& photos) {
  out += "<div class=\"sheet\">\n";
  for (std::size_t first = 0; first < photos.size();) {
    std::size_t end = runEnd(photos, first);
    // The whole run shares one group, so its first photo speaks for all.
    if (photos[first].group) {
      // Only numbers and fixed words go in, so the heading needs no escaping, even as an
      // attribute.
      std::string heading = "Group " + std::to_string(*photos[first].group) + ", " +
                            std::to_string(end - first) + (end - first == 1 ? " photo" : " photos");
      out += "<section class=\"group\" aria-label=\"" + heading + "\"><h2>" + heading + "</h2>\n";
    } else {
      out += "<section class=\"photos\" aria-label=\"Photos, best first\">\n";
    }
    out += "<ul class=\"grid\">\n";
    for (std::size_t i = first; i < end; ++i) appendPhoto(out, photos[i]);
    out += "</ul></section>\n";
    first = end;
  }
  out += "</div>\n";
}

void appendFailures(std::string& out, const std::vector<SheetFailure>& failures) {
  if (failures.empty()) return;
  out += "<section class=\"failures\" aria-label=\"Photos that failed\"><h2>Failed (" +
         std::to_string(failures.size()) + ")</h2>\n<ul>\n";
  for (const SheetFailure& failure : failures) {
    out += "<li class=\"failure\"><a href=\"" + escapeHtml(fileUrl(failure.filePath)) + "\">" +
           escapeHtml(failure.shownPath) + "</a>: <span class=\"reason\">" +
           escapeHtml(failure.reason) + "</span></li>\n";
  }
  out += "</ul></section>\n";
}

}  // namespace

std::string writeContactSheet(const SheetContent& content) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Photo scores</title>\n<style>";
  // Inserted as it is, since HTML does not decode character references inside a style element.
  out += kStyle;
  out +=
      "</style>\n</head>\n<body>\n<header><h1>Photo scores, best first</h1>\n<p "
      "class=\"summary\">" +
      escapeHtml(content.summary) + "</p></header>\n<main>\n";
  appendPhotos(out, content.photos);
  appendFailures(out, content.failures);
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace photo_scorer
