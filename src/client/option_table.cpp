/*
 * Holds the constant table behind parsing and the usage text, with functions that check an
 * option's value and write it into ParseState. Such a function either stores the value and
 * succeeds, or returns a one-line error and leaves the state as it was. Several also raise a flag
 * in ParseState instead of testing combinations themselves, because an option may come before the
 * one it depends on; combinations can be judged only once the whole command line is read.
 */
#include "client/option_table.h"

#include <charconv>
#include <cmath>

#include "metadata/metadata.h"

namespace photo_scorer {

namespace {

// from_chars skips no spaces, takes no plus sign and stops at the first character that does not
// fit, so `end` must reach the end of the text: "8x" stops after the 8 and is refused. An empty
// text or a number too large for int is refused through `ec`, and "0" or "-3" by the test for less
// than 1.
Result<int> parsePositive(const char* name, const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return fail(std::string("--") + name + " wants a whole number of at least 1, not '" + text +
                "'");
  }
  return value;
}

// from_chars also reads "inf" and "nan" as numbers, which isfinite turns away; a NaN limit would
// compare false with every score. Negative scores are accepted.
Result<float> parseScore(const std::string& text) {
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return fail("--min wants a score such as 6.5, not '" + text + "'");
  }
  return value;
}

Result<OutputFormat> parseFormat(const std::string& text) {
  if (text == "table") return OutputFormat::kTable;
  if (text == "csv") return OutputFormat::kCsv;
  if (text == "json") return OutputFormat::kJson;
  return fail("--format wants table, csv or json, not '" + text + "'");
}

// The member to fill is a template argument, so that each instance has the plain function type
// StoreValue and one body serves several options. An empty value is stored as it is.
template <std::string ClientOptions::*field>
Status storeText(ParseState& state, const char*, const std::string& value) {
  state.options().*field = value;
  return {};
}

// For --output, --html and --check-model, where an empty value is an error; storeText would let it
// through.
template <std::string ClientOptions::*field>
Status storeNonEmptyText(ParseState& state, const char* name, const std::string& value) {
  if (value.empty()) return fail(std::string("--") + name + " is empty");
  state.options().*field = value;
  return {};
}

template <bool ClientOptions::*field>
Status setFlag(ParseState& state, const char*, const std::string&) {
  state.options().*field = true;
  return {};
}

template <int ClientOptions::*field>
Status storeCount(ParseState& state, const char* name, const std::string& value) {
  auto count = parsePositive(name, value);
  if (!count) return std::unexpected(count.error());
  state.options().*field = *count;
  return {};
}

// `cacheGiven` tells a cache named on the command line, even by an empty text, from one not named
// at all.
Status storeCache(ParseState& state, const char*, const std::string& value) {
  state.options().cache = value;
  state.options().cacheGiven = true;
  return {};
}

Status storeFormat(ParseState& state, const char*, const std::string& value) {
  auto format = parseFormat(value);
  if (!format) return std::unexpected(format.error());
  state.options().format = *format;
  return {};
}

Status storeMinScore(ParseState& state, const char*, const std::string& value) {
  auto score = parseScore(value);
  if (!score) return std::unexpected(score.error());
  state.options().minScore = *score;
  return {};
}

Status storeTop(ParseState& state, const char* name, const std::string& value) {
  auto top = parsePositive(name, value);
  if (!top) return std::unexpected(top.error());
  // The cast cannot wrap, since parsePositive has refused everything below 1.
  state.options().top = static_cast<std::size_t>(*top);
  return {};
}

Status askForHelp(ParseState& state, const char*, const std::string&) {
  state.parsed.helpRequested = true;
  return {};
}

Status askForVersion(ParseState& state, const char*, const std::string&) {
  state.parsed.versionRequested = true;
  return {};
}

Status enableSidecars(ParseState& state, const char*, const std::string&) {
  state.options().xmp.enabled = true;
  return {};
}

// Leaves `xmp.enabled` alone: choosing a name does not switch the sidecars on, and
// `sidecarChoiceGiven` records that --write-xmp is expected with it.
Status nameSidecarsByStem(ParseState& state, const char*, const std::string&) {
  state.options().xmp.name = SidecarName::kStemAndXmp;
  state.sidecarChoiceGiven = true;
  return {};
}

Status overwriteHandRatings(ParseState& state, const char*, const std::string&) {
  state.options().xmp.rating.overwriteHandRatings = true;
  state.sidecarChoiceGiven = true;
  return {};
}

// Raises `starsGiven` and not `sidecarChoiceGiven`, because the thresholds also serve the --html
// page, which needs no sidecars.
Status storeStars(ParseState& state, const char*, const std::string& value) {
  auto stars = parseStarThresholds(value);
  if (!stars) return std::unexpected(stars.error());
  state.options().xmp.rating.stars = *stars;
  state.starsGiven = true;
  return {};
}

Status storeUnrated(ParseState& state, const char*, const std::string& value) {
  auto unrated = parseUnratedRatings(value);
  if (!unrated) return std::unexpected(unrated.error());
  state.options().xmp.rating.unrated = std::move(*unrated);
  // The bare pointer may be kept because a string literal lives as long as the program.
  state.sidecarOptionGiven = "--unrated";
  return {};
}

// 365 x 86400 is 31,536,000 seconds, or about 3.15e16 nanoseconds, well below the signed 64-bit
// limit of about 9.2e18. The error text of storeGroupWindow spells the number out, so the two
// change together.
constexpr double kMaxGroupWindowSeconds = 365 * 86400;

// Written as !(seconds >= 0), the test refuses NaN along with negative numbers, since an ordered
// comparison with NaN is false; `seconds < 0` would let it in. Infinity fails the upper limit, and
// 0 is accepted.
Status storeGroupWindow(ParseState& state, const char*, const std::string& value) {
  double seconds = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // A year at most: the window counts nanoseconds in 64 bits.
  if (ec != std::errc() || end != value.data() + value.size() || !(seconds >= 0) ||
      seconds > kMaxGroupWindowSeconds) {
    return fail("--group-window wants seconds from 0 to 31536000, such as 2 or 0.5, not '" + value +
                "'");
  }
  state.options().groupWindowSeconds = seconds;
  state.groupWindowGiven = true;
  return {};
}

// Raises no flag in ParseState, as a dry run goes with --prune as well as with the sidecars.
Status askForDryRun(ParseState& state, const char*, const std::string&) {
  state.options().dryRun = true;
  return {};
}

constexpr std::string_view kServiceGroup = "Service (one of the two)";
constexpr std::string_view kScoringGroup = "Scoring";
constexpr std::string_view kFoldersGroup = "Folders";
constexpr std::string_view kOutputGroup = "Output";
constexpr std::string_view kOtherGroup = "Other";
constexpr std::string_view kRatingsGroup = "Ratings for photo catalogues";

constexpr ShownDefault kNoDefault = ShownDefault::kNone;

// Rows of one group stand together, in the order they are shown. Defaults spelled out in the help,
// such as 8 for --batch or 2 for --group-window, are plain words that do not follow a changed
// default in ClientOptions, so both places need the edit; only --model, --lib and --cache have
// theirs filled in through ShownDefault.
const OptionRow kOptionRows[] = {
    {kServiceGroup, "server", '\0', "HOST:PORT", "use a running photo-scorer service", kNoDefault,
     storeText<&ClientOptions::server>},
    {kServiceGroup, "model", '\0', "FILE", "start a service with this ONNX model ...",
     ShownDefault::kModel, storeText<&ClientOptions::model>},
    {kServiceGroup, "lib", '\0', "FILE", "... and this ONNX Runtime library ...",
     ShownDefault::kLibrary, storeText<&ClientOptions::lib>},
    {kServiceGroup, "cache", '\0', "FILE", "... and this score cache", ShownDefault::kCache,
     storeCache},
    {kScoringGroup, "batch", 'b', "N", "photos per request (default 8)", kNoDefault,
     storeCount<&ClientOptions::batch>},
    {kScoringGroup, "jobs", 'j', "N", "requests in flight at once (default: number of cores)",
     kNoDefault, storeCount<&ClientOptions::jobs>},
    {kFoldersGroup, "follow", 'L', nullptr,
     "follow links to folders met inside a folder (by\n"
     "default they are not followed; a link named as a\n"
     "PATH always is)",
     kNoDefault, setFlag<&ClientOptions::followLinks>},
    {kOutputGroup, "format", '\0', "FORMAT", "table (default), csv or json", kNoDefault,
     storeFormat},
    {kOutputGroup, "min", '\0', "SCORE", "list only photos scored SCORE or more", kNoDefault,
     storeMinScore},
    {kOutputGroup, "top", '\0', "N",
     "list only the N best photos\n"
     "(photos that failed are always listed)",
     kNoDefault, storeTop},
    {kOutputGroup, "output", 'o', "FILE", "write the list to FILE instead of standard output",
     kNoDefault, storeNonEmptyText<&ClientOptions::outputFile>},
    {kOutputGroup, "relative", '\0', nullptr, "show paths below the folder PATH that found them",
     kNoDefault, setFlag<&ClientOptions::relativePaths>},
    {kOutputGroup, "html", '\0', "FILE",
     "also write a page of thumbnails, best first, to FILE\n"
     "(self-contained; thumbnails are kept in a cache;\n"
     "the stars shown are those of --stars)",
     kNoDefault, storeNonEmptyText<&ClientOptions::htmlFile>},
    {kOutputGroup, "group", '\0', nullptr,
     "gather copies, near-duplicates and bursts into\n"
     "groups, each best first; --top then counts groups\n"
     "and lists each group's best",
     kNoDefault, setFlag<&ClientOptions::group>},
    {kOutputGroup, "group-window", '\0', "S",
     "with --group: link alike photos taken at most S\n"
     "seconds apart (default 2)",
     kNoDefault, storeGroupWindow},
    {kOtherGroup, "check-model", '\0', "FILE",
     "with --lib: check that an ONNX model fits the service,\n"
     "and score a built-in picture with it",
     kNoDefault, storeNonEmptyText<&ClientOptions::checkModel>},
    {kOtherGroup, "prune", '\0', nullptr,
     "remove from the score cache the rows of photos deleted\n"
     "since, say how many went, and exit: the default cache of\n"
     "the model, or the file named by --cache; a photo counts\n"
     "as deleted when its folder is still there",
     kNoDefault, setFlag<&ClientOptions::prune>},
    {kOtherGroup, "version", '\0', nullptr, "show the version and exit", kNoDefault, askForVersion},
    {kOtherGroup, "help", 'h', nullptr, "show this help and exit", kNoDefault, askForHelp},
    {kRatingsGroup, "write-xmp", '\0', nullptr,
     "write each score as 1 to 5 stars (xmp:Rating) into an XMP\n"
     "sidecar beside the photo, NAME.EXT.xmp; the photo itself\n"
     "is never changed, nor a rating set by hand",
     kNoDefault, enableSidecars},
    {kRatingsGroup, "xmp-stem", '\0', nullptr, "name the sidecars NAME.xmp instead", kNoDefault,
     nameSidecarsByStem},
    {kRatingsGroup, "overwrite-ratings", '\0', nullptr,
     "replace ratings set by hand too (never a reject, -1)", kNoDefault, overwriteHandRatings},
    {kRatingsGroup, "unrated", '\0', "LIST",
     "the ratings that count as unrated and are replaced\n"
     "(default 0; 0,1 for darktable's 1 star on import)",
     kNoDefault, storeUnrated},
    {kRatingsGroup, "stars", '\0', "T1,T2,T3,T4",
     "lowest score of 2, 3, 4 and 5 stars (default 4,5,6,7)", kNoDefault, storeStars},
    {kRatingsGroup, "dry-run", '\0', nullptr,
     "write no sidecar: list on standard error what would\n"
     "change for each photo (with --prune: list the rows\n"
     "that would go, remove none)",
     kNoDefault, askForDryRun},
};

}  // namespace

// The array has static storage, so the span and the pointers in its rows stay valid for the whole
// run.
std::span<const OptionRow> optionRows() { return kOptionRows; }

}  // namespace photo_scorer
