/*
 * Turns the outcomes of a run into text: a table for people, CSV and JSON for scripts, and a
 * one-line summary of the counts. The formatters write outcomes in the order given, so reportOrder
 * has to run before them. A photo without a score is a failed one, and each form shows that its
 * own way: a word in the table, an empty field in CSV, null in JSON. The table rounds scores to
 * two decimals, while CSV and JSON keep the exact float.
 */
#include "client/report.h"

#include <algorithm>
#include <charconv>

#include "client/printf_text.h"
#include "common/common.h"
#include "photos/photos.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

// The shortest decimal that reads back as the same float.
std::string exactScore(float score) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, score).ptr;
  return std::string(text, end);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles each quote
// inside: a,"x" becomes "a,""x""". Other text, the empty string included, is returned as it is.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace

RunSummary summarize(const std::vector<PhotoOutcome>& outcomes, double elapsedSeconds) {
  RunSummary summary;
  summary.elapsedSeconds = elapsedSeconds;
  for (const PhotoOutcome& outcome : outcomes) {
    // The missing score is tested first, so a failed photo is never counted as cached and the
    // three counts add up to the number of outcomes.
    if (!outcome.score) {
      ++summary.failed;
    } else if (outcome.cached) {
      ++summary.cached;
    } else {
      ++summary.scored;
    }
  }
  return summary;
}

std::vector<PhotoOutcome> reportOrder(std::vector<PhotoOutcome> outcomes) {
  std::stable_sort(outcomes.begin(), outcomes.end(),
                   [](const PhotoOutcome& a, const PhotoOutcome& b) {
                     if (a.score.has_value() != b.score.has_value()) return a.score.has_value();
                     // By here both have a score or neither has, so two failed photos skip this
                     // test and are ordered by path alone.
                     if (a.score && *a.score != *b.score) return *a.score > *b.score;
                     return a.listedPath() < b.listedPath();
                   });
  return outcomes;
}

std::string formatTable(const std::vector<PhotoOutcome>& outcomes, bool grouped) {
  std::string out = grouped ? " score  cached  group  best  path\n" : " score  cached  path\n";
  for (const PhotoOutcome& outcome : outcomes) {
    if (outcome.score) {
      out += printfText("%6.2f  %-6s  ", *outcome.score, outcome.cached ? "yes" : "no");
      if (grouped) {
        // A scored photo without a group shows 0 here; CSV leaves the field empty and JSON writes
        // null.
        out += printfText("%5zu  %-4s  ", outcome.group.value_or(0),
                          outcome.bestOfGroup ? "yes" : "no");
      }
      out += escapeControlCharacters(outcome.listedPath()) + "\n";
    } else {
      // The dashes are padded to the widths of a scored row, so the path starts in the same
      // column: after 16 characters, or 29 when grouped.
      out += grouped ? "failed  -       -      -     " : "failed  -       ";
      out += escapeControlCharacters(outcome.listedPath()) + "  (" +
             escapeControlCharacters(outcome.error) + ")\n";
    }
  }
  return out;
}

std::string formatCsv(const std::vector<PhotoOutcome>& outcomes, bool grouped) {
  std::string out = grouped ? "score,cached,group,best,path,error\n" : "score,cached,path,error\n";
  for (const PhotoOutcome& outcome : outcomes) {
    out += outcome.score ? exactScore(*outcome.score) : "";
    out += outcome.cached ? ",true," : ",false,";
    if (grouped) {
      out += outcome.group ? std::to_string(*outcome.group) : "";
      out += outcome.bestOfGroup ? ",true," : ",false,";
    }
    out += csvField(outcome.listedPath());
    out += ',';
    out += csvField(outcome.error);
    out += '\n';
  }
  return out;
}

std::string formatJson(const std::vector<PhotoOutcome>& outcomes, const RunSummary& summary,
                       bool grouped) {
  std::string out = "{\"photos\":[";
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const PhotoOutcome& outcome = outcomes[i];
    out += i == 0 ? "\n" : ",\n";
    out += "{\"path\":";
    // JSON carries only UTF-8: a path is written as its photo id, whose mapping of
    // other bytes can be undone, so the path can be opened again.
    appendJsonString(out, photoId(outcome.listedPath()), JsonEscaping::kMinimal);
    out += ",\"score\":";
    out += outcome.score ? exactScore(*outcome.score) : "null";
    out += outcome.cached ? ",\"cached\":true" : ",\"cached\":false";
    if (grouped) {
      out += ",\"group\":";
      out += outcome.group ? std::to_string(*outcome.group) : "null";
      out += outcome.bestOfGroup ? ",\"best\":true" : ",\"best\":false";
    }
    if (!outcome.score) {
      out += ",\"error\":";
      appendJsonString(out, outcome.error, JsonEscaping::kMinimal);
    }
    out += '}';
  }
  // With no outcomes the array holds just a line break, which is still valid JSON.
  out += printfText(
      "\n],\"summary\":{\"scored\":%zu,\"cached\":%zu,\"failed\":%zu,\"elapsed_seconds\":%.3f}}\n",
      summary.scored, summary.cached, summary.failed, summary.elapsedSeconds);
  return out;
}

std::string formatSummary(const RunSummary& summary) {
  return printfText("scored %zu, from cache %zu, failed %zu, elapsed %.1f s", summary.scored,
                    summary.cached, summary.failed, summary.elapsedSeconds);
}

}  // namespace photo_scorer
