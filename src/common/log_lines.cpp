/*
 * Builds the texts of log lines and errors by concatenation, and takes the timestamp off a written
 * line again. The functions write nothing and keep no state: the texts come back without timestamp
 * or line feed, with ids, paths and reasons put in as given, control characters included. Some
 * build on others: the line for an id that is too long is a score error line around the matching
 * error, and the model lines that list problems join them the same way.
 */
#include "common/log_lines.h"

#include <algorithm>

#include "common/limits.h"

namespace photo_scorer {

namespace {

// The problems of the model line, one after another: "REASON; REASON".
std::string joinedProblems(std::span<const std::string> problems) {
  std::string text;
  for (const std::string& problem : problems) {
    // The separator waits until there is text before it, so a single problem gets none and an
    // empty list gives an empty string.
    if (!text.empty()) text += "; ";
    text += problem;
  }
  return text;
}

}  // namespace

std::string listeningLine(std::string_view address) {
  return std::string(kListeningOn).append(address);
}

std::string scoreErrorLine(std::string_view id, std::string_view reason) {
  return std::string(kScoreErrorFor).append(id).append(": ").append(reason);
}

std::string idTooLongError(std::size_t idBytes) {
  return "id too long: " + std::to_string(idBytes) + " bytes, at most " +
         std::to_string(kMaxPhotoIdBytes);
}

std::string idTooLongLine(std::string_view id) {
  // When shown equals the id's size nothing is cut and the loop below does not run, which also
  // keeps id[shown] inside the id.
  std::size_t shown = std::min(id.size(), kLoggedIdPrefixBytes);
  // Back to the start of a character, so that no UTF-8 sequence is cut in two.
  while (shown > 0 && shown < id.size() && (static_cast<unsigned char>(id[shown]) & 0xC0) == 0x80) {
    // With a two-byte character at bytes 255 and 256, id[256] is a continuation byte, so shown
    // drops from 256 to 255 and the whole character is left out.
    --shown;
  }
  std::string shownId(id.substr(0, shown));
  shownId += "...";
  // The error gets the size of the full id, not of the shortened one.
  return scoreErrorLine(shownId, idTooLongError(id.size()));
}

std::string cacheLookupFailedLine(std::string_view id, std::string_view reason) {
  return std::string("cache lookup failed for ").append(id).append(": ").append(reason);
}

std::string cacheStoreFailedLine(std::string_view id, std::string_view reason) {
  return std::string("cache store failed for ").append(id).append(": ").append(reason);
}

std::string cacheReopenedLine(std::string_view path) {
  return std::string("cache: ").append(path).append(" was deleted or replaced; opened it again");
}

std::string cacheReopenFailedLine(std::string_view path, std::string_view reason) {
  return std::string("cache: ")
      .append(path)
      .append(" was deleted or replaced; cannot open it again: ")
      .append(reason);
}

std::string scoreRequestAbandonedLine(std::size_t scored, std::size_t photos) {
  return "score request abandoned after scoring " + std::to_string(scored) + " of its " +
         std::to_string(photos) + " photos: the client has closed the connection";
}

std::string modelTensorText(std::string_view role, std::string_view name,
                            std::string_view elementType, std::span<const std::int64_t> shape) {
  std::string text = std::string(role).append(" \"").append(name).append("\" ");
  text.append(elementType).append(" [");
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The comma goes before each dimension but the first, and an empty shape gives "[]".
    if (i > 0) text += ',';
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

std::string missingModelTensorText(std::string_view role, std::string_view name) {
  return std::string("no ").append(role).append(" \"").append(name).append("\"");
}

std::string modelLine(std::string_view path, std::string_view sha256, std::string_view input,
                      std::string_view output, std::int64_t ratings,
                      std::span<const std::string> problems) {
  std::string line = std::string(kModelLineStart).append(path).append(" (sha256 ");
  line.append(sha256).append("): ").append(input).append(", ").append(output);
  line.append(", ").append(std::to_string(ratings)).append(" ratings, ");
  if (problems.empty()) return line + "fits";
  return line + "does not fit: " + joinedProblems(problems);
}

std::string modelDoesNotLoadLine(std::string_view reason) {
  return std::string(kModelFatalStart).append("does not load: ").append(reason);
}

std::string modelDoesNotFitLine(std::span<const std::string> problems) {
  return std::string(kModelFatalStart).append("does not fit: ") + joinedProblems(problems);
}

std::string_view logMessage(std::string_view line) {
  // "YYYY/MM/DD HH:MM:SS ": the separators at their places are enough to tell.
  if (line.size() >= kLogTimestampLength && line[4] == '/' && line[7] == '/' && line[13] == ':') {
    // The result is a view into the caller's line and lives no longer than that text; a line of
    // exactly 20 characters gives an empty message.
    return line.substr(kLogTimestampLength);
  }
  return line;
}

}  // namespace photo_scorer
