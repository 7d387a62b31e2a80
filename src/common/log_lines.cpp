#include "common/log_lines.h"

namespace photo_scorer {

std::string listeningLine(std::string_view address) {
  return std::string(kListeningOn).append(address);
}

std::string scoreErrorLine(std::string_view id, std::string_view reason) {
  return std::string(kScoreErrorFor).append(id).append(": ").append(reason);
}

std::string cacheLookupFailedLine(std::string_view id, std::string_view reason) {
  return std::string("cache lookup failed for ").append(id).append(": ").append(reason);
}

std::string cacheStoreFailedLine(std::string_view id, std::string_view reason) {
  return std::string("cache store failed for ").append(id).append(": ").append(reason);
}

std::string scoreRequestAbandonedLine(std::size_t scored, std::size_t photos) {
  return "score request abandoned after scoring " + std::to_string(scored) + " of its " +
         std::to_string(photos) + " photos: the client has closed the connection";
}

std::string_view logMessage(std::string_view line) {
  // "YYYY/MM/DD HH:MM:SS ": the separators at their places are enough to tell.
  if (line.size() >= kLogTimestampLength && line[4] == '/' && line[7] == '/' && line[13] == ':') {
    return line.substr(kLogTimestampLength);
  }
  return line;
}

}  // namespace photo_scorer
