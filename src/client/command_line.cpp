#include "client/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "client/installed_files.h"
#include "client/option_table.h"
#include "service_client/service_client.h"

namespace photo_scorer {

namespace {

// What getopt returns for the row: its short name, or a number above every character.
int optionId(std::size_t row) {
  char shortName = optionRows()[row].shortName;
  return shortName != '\0' ? shortName : 256 + static_cast<int>(row);
}

const OptionRow* rowWithId(int id) {
  for (std::size_t row = 0; row < optionRows().size(); ++row) {
    if (optionId(row) == id) return &optionRows()[row];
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
  for (std::size_t row = 0; row < optionRows().size(); ++row) {
    const OptionRow& r = optionRows()[row];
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

// --prune works on a cache file of the client's own, with no photos and no service.
Status checkPrune(ClientOptions& options, const std::string& defaultCache) {
  if (!options.paths.empty() || !options.server.empty() || !options.checkModel.empty()) {
    return fail("--prune takes no photos, --server or --check-model");
  }
  if (options.cacheGiven) {
    if (options.cache.empty()) return fail("--cache is empty");
    return {};
  }
  if (options.model.empty()) return fail("--prune needs --model FILE or --cache FILE");
  options.cache = defaultCache;
  return {};
}

// A run scores photos through a running service or one of its own, never both;
// `defaultCache` is the cache of its own service when none is given.
Status checkScoringRun(ParseState& state, const std::string& defaultCache) {
  ClientOptions& options = state.options();
  if (options.paths.empty()) return fail("no photos given: name JPEG files or folders to score");
  bool starsNeedSidecars = state.starsGiven && options.htmlFile.empty();
  if ((state.sidecarChoiceGiven || starsNeedSidecars) && !options.xmp.enabled) {
    return fail("--xmp-stem, --overwrite-ratings and --stars go with --write-xmp");
  }
  if (state.sidecarOptionGiven != nullptr && !options.xmp.enabled) {
    return fail(std::string(state.sidecarOptionGiven) + " goes with --write-xmp");
  }
  if (state.groupWindowGiven && !options.group) return fail("--group-window goes with --group");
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
    "path is missing, a folder could not be searched or the service could not be\n"
    "used, 2 for a wrong command line, 128 + the signal's number after Ctrl-C or\n"
    "another signal (the photos scored until then are listed).\n";

// Where the help of each option starts on its line.
constexpr std::size_t kHelpColumn = 26;

// The usage text's lines for one option.
std::string usageLines(const OptionRow& row, const std::string& defaultCache,
                       const std::string& defaultLib, const std::string& defaultModel) {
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
  if (row.shownDefault == ShownDefault::kModel && !defaultModel.empty()) {
    help.push_back("(default: the service on " + userServiceAddress() + " when one");
    help.push_back("answers there, else " + defaultModel + ")");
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
                                       const std::string& defaultLib,
                                       const std::string& defaultModel) {
  ParseState state;
  ClientOptions& options = state.options();
  options.jobs = defaultJobs;
  if (auto read = readArguments(argc, argv, state); !read) return std::unexpected(read.error());
  if (state.parsed.helpRequested || state.parsed.versionRequested) return state.parsed;
  bool ownServiceNamed = !options.model.empty() || !options.lib.empty() || options.cacheGiven;
  if (options.server.empty() && options.lib.empty()) options.lib = defaultLib;
  if (options.server.empty() && options.model.empty() && options.checkModel.empty() &&
      !defaultModel.empty()) {
    options.model = defaultModel;
    options.tryUserService = !ownServiceNamed;
  }

  // A dry run changes no file: it previews either the sidecars or the pruning.
  if (options.dryRun && !options.prune && !options.xmp.enabled) {
    return fail("--dry-run goes with --write-xmp or --prune");
  }
  options.xmp.dryRun = options.dryRun && !options.prune;
  if (options.prune) {
    // Pruning opens the cache file itself: no service, the user's or its own.
    options.tryUserService = false;
    if (auto checked = checkPrune(options, defaultCache); !checked) {
      return std::unexpected(checked.error());
    }
    return state.parsed;
  }
  Status checked =
      options.checkModel.empty() ? checkScoringRun(state, defaultCache) : checkModelCheck(options);
  if (!checked) return std::unexpected(checked.error());
  return state.parsed;
}

std::string clientUsageText(const std::string& program, const std::string& defaultCache,
                            const std::string& defaultLib, const std::string& defaultModel) {
  std::string text = "Usage: " + program + " [OPTION]... PATH...\n" + kUsageIntro;
  std::string_view group;
  for (const OptionRow& row : optionRows()) {
    if (row.group != group) {
      group = row.group;
      text += "\n" + std::string(group) + ":\n";
    }
    text += usageLines(row, defaultCache, defaultLib, defaultModel);
  }
  return text + "\n" + kUsageEnd;
}

}  // namespace photo_scorer
