#include "wire/float_format.h"
#include "wire/wire.h"

namespace photo_scorer {

std::string encodeScoreResponse(const ScoreResponse& response, FailureReasons reasons) {
  // Each result takes its id and at most 48 bytes more, and its error text with its
  // name when written: one allocation holds them all, unless texts need escapes.
  std::size_t expected = 16;
  for (const ScoreResult& result : response.Results) {
    expected += result.ID.size() + 48;
    if (reasons == FailureReasons::kWritten && result.Error) expected += result.Error->size() + 12;
  }
  std::string out;
  out.reserve(expected);
  out += "{\"results\":[";
  for (std::size_t i = 0; i < response.Results.size(); ++i) {
    const ScoreResult& result = response.Results[i];
    if (i > 0) out.push_back(',');
    out += "{\"id\":";
    appendJsonString(out, result.ID, JsonEscaping::kHtmlSafe);
    out += ",\"score\":";
    appendFloat32(out, result.Score);
    out += ",\"cached\":";
    out += result.Cached ? "true" : "false";
    if (reasons == FailureReasons::kWritten && result.Error) {
      out += ",\"error\":";
      appendJsonString(out, *result.Error, JsonEscaping::kHtmlSafe);
    }
    out.push_back('}');
  }
  out += "]}\n";
  return out;
}

}  // namespace photo_scorer
