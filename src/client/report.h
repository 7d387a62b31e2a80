// Writing the outcomes of a run for people (a table) and for scripts (CSV, JSON).
//
// Every form lists the scored photos best first, then the failed ones; a failed photo
// has no score, never a score of 0. The table is for a person's terminal: the control
// characters of a path or reason are escaped (common/control_characters.h). CSV
// carries the path's bytes, quoted as RFC 4180 has it; JSON escapes them its own way.
#pragma once

#include <string>
#include <vector>

#include "service_client/service_client.h"

namespace photo_scorer {

struct RunSummary {
  std::size_t scored = 0;  // newly scored by the model
  std::size_t cached = 0;  // answered from the cache
  std::size_t failed = 0;
  double elapsedSeconds = 0;
};

RunSummary summarize(const std::vector<PhotoOutcome>& outcomes, double elapsedSeconds);

// The outcomes in report order: by score, best first, then failed photos; ties by path.
std::vector<PhotoOutcome> reportOrder(std::vector<PhotoOutcome> outcomes);

// Each takes outcomes already in report order. JSON writes each path as its
// photoId, so that a byte that is not UTF-8 survives. With `grouped` (--group),
// each also gives every photo's group and whether it is its group's best.
std::string formatTable(const std::vector<PhotoOutcome>& outcomes, bool grouped = false);
std::string formatCsv(const std::vector<PhotoOutcome>& outcomes, bool grouped = false);
std::string formatJson(const std::vector<PhotoOutcome>& outcomes, const RunSummary& summary,
                       bool grouped = false);

// "scored 3, from cache 5, failed 1, elapsed 2.4 s"
std::string formatSummary(const RunSummary& summary);

}  // namespace photo_scorer
