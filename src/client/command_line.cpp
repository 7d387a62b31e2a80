#include "client/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

#include "client/service_connection.h"

namespace photo_scorer {

namespace {

// The command line read so far, with what the checks after the last option need.
struct ParseState {
  ParsedCommand parsed;
  // --xmp-stem, --overwrite-ratings or --stars, which go with --write-xmp.
  bool sidecarChoiceGiven = false;

  ClientOptions& options() { return parsed.options; }
};

// Checks and stores one option's value (empty for an option that takes none). `name`
// is the option's long name, for the error, whose text is one line for the user.
using StoreValue = Status (*)(ParseState& state, const char* name, const std::string& value);

// The default a help line ends with, known only when the usage text is made.
enum class ShownDefault { kNone, kLibrary, kCache };

// One option, as the parser reads it and the usage text shows it.
struct OptionRow {
  // The heading of the usage text's group of options this one belongs to.
  std::string_view group;
  const char* longName;
  // '\0' for an option without a short name.
  char shortName;
  // What the usage text calls the value; nullptr for an option that takes none.
  const char* valueName;
  // The usage text's lines for the option, separated by '\n'.
  std::string_view help;
  ShownDefault shownDefault;
  StoreValue store;
};

Result<int> parsePositive(const char* name, const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return fail(std::string("--") + name + " wants a whole number of at least 1, not '" + text +
                "'");
  }
  return value;
}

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

template <std::string ClientOptions::*field>
Status storeText(ParseState& state, const char*, const std::string& value) {
  state.options().*field = value;
  return {};
}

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

Status nameSidecarsByStem(ParseState& state, const char*, const std::string&) {
  state.options().xmp.name = SidecarName::kStemAndXmp;
  state.sidecarChoiceGiven = true;
  return {};
}

Status overwriteHandRatings(ParseState& state, const char*, const std::string&) {
  state.options().xmp.overwriteHandRatings = true;
  state.sidecarChoiceGiven = true;
  return {};
}

Status storeStars(ParseState& state, const char*, const std::string& value) {
  auto stars = parseStarThresholds(value);
  if (!stars) return std::unexpected(stars.error());
  state.options().xmp.stars = *stars;
  state.sidecarChoiceGiven = true;
  return {};
}

constexpr std::string_view kServiceGroup = "Service (one of the two)";
constexpr std::string_view kScoringGroup = "Scoring";
constexpr std::string_view kFoldersGroup = "Folders";
constexpr std::string_view kOutputGroup = "Output";
constexpr std::string_view kOtherGroup = "Other";
constexpr std::string_view kRatingsGroup = "Ratings for photo catalogues";

constexpr ShownDefault kNoDefault = ShownDefault::kNone;

// Every option, in the order of the usage text.
const OptionRow kOptionRows[] = {
    {kServiceGroup, "server", '\0', "HOST:PORT", "use a running photo-scorer service", kNoDefault,
     storeText<&ClientOptions::server>},
    {kServiceGroup, "model", '\0', "FILE", "start a service with this ONNX model ...", kNoDefault,
     storeText<&ClientOptions::model>},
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
    {kOtherGroup, "check-model", '\0', "FILE",
     "with --lib: check that an ONNX model fits the service,\n"
     "and score a built-in picture with it",
     kNoDefault, storeNonEmptyText<&ClientOptions::checkModel>},
    {kOtherGroup, "version", '\0', nullptr, "show the version and exit", kNoDefault, askForVersion},
    {kOtherGroup, "help", 'h', nullptr, "show this help and exit", kNoDefault, askForHelp},
    {kRatingsGroup, "write-xmp", '\0', nullptr,
     "write each score as 1 to 5 stars (xmp:Rating) into an XMP\n"
     "sidecar beside the photo, NAME.EXT.xmp; the photo itself\n"
     "is never changed, nor a rating set by hand",
     kNoDefault, enableSidecars},
    {kRatingsGroup, "xmp-stem", '\0', nullptr, "name the sidecars NAME.xmp instead", kNoDefault,
     nameSidecarsByStem},
    {kRatingsGroup, "overwrite-ratings", '\0', nullptr, "replace ratings set by hand too",
     kNoDefault, overwriteHandRatings},
    {kRatingsGroup, "stars", '\0', "T1,T2,T3,T4",
     "lowest score of 2, 3, 4 and 5 stars (default 4,5,6,7)", kNoDefault, storeStars},
};

// What getopt returns for the row: its short name, or a number above every character.
int optionId(std::size_t row) {
  char shortName = kOptionRows[row].shortName;
  return shortName != '\0' ? shortName : 256 + static_cast<int>(row);
}

const OptionRow* rowWithId(int id) {
  for (std::size_t row = 0; row < std::size(kOptionRows); ++row) {
    if (optionId(row) == id) return &kOptionRows[row];
  }
  return nullptr;
}

// The table as getopt_long takes it: the long options, and the short ones as its
// option string.
struct GetoptTables {
  std::vector<option> longOptions;
  std::string shortOptions;
};

GetoptTables makeGetoptTables() {
  GetoptTables tables;
  // The leading ':' makes getopt tell a missing value (':') from an unknown option.
  tables.shortOptions = ":";
  for (std::size_t row = 0; row < std::size(kOptionRows); ++row) {
    const OptionRow& r = kOptionRows[row];
    int takesValue = r.valueName != nullptr ? required_argument : no_argument;
    tables.longOptions.push_back({r.longName, takesValue, nullptr, optionId(row)});
    if (r.shortName == '\0') continue;
    tables.shortOptions += r.shortName;
    if (r.valueName != nullptr) tables.shortOptions += ':';
  }
  tables.longOptions.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

// The option getopt stopped at: a long one is the argument it just took (without
// any "=value"), a short one is in optopt.
std::string offendingOption(char* const argv[]) {
  std::string arg = optind > 0 ? argv[optind - 1] : "";
  if (arg.starts_with("--")) return arg.substr(0, arg.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

// Reads the options into `state` and the rest into its paths. Stops at the first
// option that asks for the help or the version.
Status readArguments(int argc, char* const argv[], ParseState& state) {
  static const GetoptTables tables = makeGetoptTables();
  // getopt keeps its position in globals: start afresh on every call, and let this
  // function word the errors instead of getopt printing its own.
  optind = 0;
  opterr = 0;
  for (;;) {
    int id =
        getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(), nullptr);
    if (id == -1) break;
    if (id == ':') return fail("option '" + offendingOption(argv) + "' needs a value");
    const OptionRow* row = rowWithId(id);
    if (row == nullptr) return fail("unknown option '" + offendingOption(argv) + "'");
    if (auto stored = row->store(state, row->longName, optarg != nullptr ? optarg : ""); !stored) {
      return stored;
    }
    if (state.parsed.helpRequested || state.parsed.versionRequested) return {};
  }
  for (int i = optind; i < argc; ++i) state.options().paths.emplace_back(argv[i]);
  return {};
}

// --check-model goes with --lib alone.
Status checkModelCheck(const ClientOptions& options) {
  if (options.lib.empty()) return fail("--check-model needs --lib FILE, the ONNX Runtime library");
  if (!options.paths.empty() || !options.server.empty() || !options.model.empty() ||
      options.cacheGiven) {
    return fail("--check-model takes only --lib: no photos, --server, --model or --cache");
  }
  return {};
}

// A run scores photos through a running service or one of its own, never both;
// `defaultCache` is the cache of its own service when none is given.
Status checkScoringRun(const ParseState& state, const std::string& defaultCache,
                       ClientOptions& options) {
  if (options.paths.empty()) return fail("no photos given: name JPEG files or folders to score");
  if (state.sidecarChoiceGiven && !options.xmp.enabled) {
    return fail("--xmp-stem, --overwrite-ratings and --stars go with --write-xmp");
  }
  if (!options.server.empty()) {
    if (!splitHostPort(options.server)) {
      return fail("--server wants HOST:PORT, such as 127.0.0.1:8080, not '" + options.server + "'");
    }
    if (!options.model.empty() || !options.lib.empty() || options.cacheGiven) {
      return fail(
          "--model, --lib and --cache are for the service the client starts; "
          "leave them out with --server");
    }
    return {};
  }
  if (options.model.empty() || options.lib.empty()) {
    return fail("give --server HOST:PORT, or --model and --lib to start a service");
  }
  if (!options.cacheGiven) options.cache = defaultCache;
  if (options.cache.empty()) return fail("--cache is empty");
  return {};
}

// The usage text around its groups of options.
constexpr const char* kUsageIntro =
    "Score the aesthetic quality of JPEG photos. Each PATH is a JPEG file or a folder,\n"
    "searched recursively for *.jpg and *.jpeg files.\n";
constexpr const char* kUsageEnd =
    "Photos that did not change since they were last scored are answered from the\n"
    "cache. Exit status: 0 when every photo was scored, 1 when a photo failed, a\n"
    "folder could not be searched or the service could not be used, 2 for a wrong\n"
    "command line, 128 + the signal's number after Ctrl-C or another signal (the\n"
    "photos scored until then are listed).\n";

// Where the help of each option starts on its line.
constexpr std::size_t kHelpColumn = 26;

// The usage text's lines for one option.
std::string usageLines(const OptionRow& row, const std::string& defaultCache,
                       const std::string& defaultLib) {
  std::string names =
      row.shortName != '\0' ? std::string("  -") + row.shortName + ", --" : std::string("      --");
  names += row.longName;
  if (row.valueName != nullptr) names += std::string(" ") + row.valueName;
  names.resize(std::max(names.size() + 1, kHelpColumn), ' ');

  std::vector<std::string> help;
  for (std::size_t start = 0;;) {
    std::size_t end = row.help.find('\n', start);
    help.emplace_back(row.help.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (row.shownDefault == ShownDefault::kLibrary && !defaultLib.empty()) {
    help.push_back("(default: " + defaultLib + ")");
  }
  if (row.shownDefault == ShownDefault::kCache) {
    help.push_back("(default: " + defaultCache + ",");
    help.push_back("HASH from the model file's bytes: one cache per model)");
  }

  std::string lines;
  for (const std::string& line : help) {
    lines += (lines.empty() ? names : std::string(kHelpColumn, ' ')) + line + "\n";
  }
  return lines;
}

}  // namespace

Result<ParsedCommand> parseCommandLine(int argc, char* const argv[], int defaultJobs,
                                       const std::string& defaultCache,
                                       const std::string& defaultLib) {
  ParseState state;
  ClientOptions& options = state.options();
  options.jobs = defaultJobs;
  if (auto read = readArguments(argc, argv, state); !read) return std::unexpected(read.error());
  if (state.parsed.helpRequested || state.parsed.versionRequested) return state.parsed;
  if (options.server.empty() && options.lib.empty()) options.lib = defaultLib;

  Status checked = options.checkModel.empty() ? checkScoringRun(state, defaultCache, options)
                                              : checkModelCheck(options);
  if (!checked) return std::unexpected(checked.error());
  return state.parsed;
}

std::string clientUsageText(const std::string& program, const std::string& defaultCache,
                            const std::string& defaultLib) {
  std::string text = "Usage: " + program + " [OPTION]... PATH...\n" + kUsageIntro;
  std::string_view group;
  for (const OptionRow& row : kOptionRows) {
    if (row.group != group) {
      group = row.group;
      text += "\n" + std::string(group) + ":\n";
    }
    text += usageLines(row, defaultCache, defaultLib);
  }
  return text + "\n" + kUsageEnd;
}

}  // namespace photo_scorer
