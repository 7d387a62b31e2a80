/*
 * Reads argv with getopt_long into a ParsedCommand and builds the help text from string literals.
 * parseCommandLine works in two stages: a loop stores the options one at a time and stops at the
 * first bad value, then checks that need the whole line decide which options go together. The
 * small parsers above it turn a value into a number or format, or into the error shown to the
 * user. getopt keeps its position and results in globals, so two threads must not parse at once. A
 * new option has to be added by hand to the long or short option list, the switch and the usage
 * text.
 */
#include "client/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>

#include "client/http_connection.h"

namespace photo_scorer {

namespace {

// Ids start at 1000 so that they can't equal a character getopt_long returns for a short option,
// such as 'b' (98), or its ':' and '?'. The two enums below start at 1100 and 1200 because all
// three share one switch, where equal ids would not compile.
enum OptionId { kServer = 1000, kModel, kLib, kCache, kFormat };
// Ratings in XMP sidecars.
enum SidecarOptionId { kWriteXmp = 1100, kXmpStem, kOverwriteRatings, kStars };

// Following links, choosing photos, checking a model, the version.
enum ChoiceOptionId { kMin = 1200, kTop, kRelative, kCheckModel, kVersion };

// A row whose id is a letter shares that short option's case: "--batch 3" and "-b 3" both arrive
// as 'b'. The null third field makes getopt_long return the id instead of storing it, and the row
// of zeros marks the end of the table. getopt_long also accepts unambiguous beginnings, "--mo" for
// --model, so a new name can make a shortened one ambiguous.
const option kLongOptions[] = {
    {"server", required_argument, nullptr, kServer},
    {"model", required_argument, nullptr, kModel},
    {"lib", required_argument, nullptr, kLib},
    {"cache", required_argument, nullptr, kCache},
    {"batch", required_argument, nullptr, 'b'},
    {"jobs", required_argument, nullptr, 'j'},
    {"format", required_argument, nullptr, kFormat},
    {"help", no_argument, nullptr, 'h'},
    {"follow", no_argument, nullptr, 'L'},
    {"min", required_argument, nullptr, kMin},
    {"top", required_argument, nullptr, kTop},
    {"output", required_argument, nullptr, 'o'},
    {"relative", no_argument, nullptr, kRelative},
    {"check-model", required_argument, nullptr, kCheckModel},
    {"version", no_argument, nullptr, kVersion},
    // Ratings in XMP sidecars.
    {"write-xmp", no_argument, nullptr, kWriteXmp},
    {"xmp-stem", no_argument, nullptr, kXmpStem},
    {"overwrite-ratings", no_argument, nullptr, kOverwriteRatings},
    {"stars", required_argument, nullptr, kStars},
    {nullptr, 0, nullptr, 0},
};

// from_chars skips no spaces and takes no '+', and the test on `end` refuses leftovers: "2x" reads
// 2 but stops at the x. An empty text or a number too large for int sets ec; "0" and "-3" are read
// but fail the lower bound. `name` is the long name without dashes, so an error for -j speaks of
// --jobs.
Result<int> parsePositive(const char* name, const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return fail(std::string("--") + name + " wants a whole number of at least 1, not '" + text +
                "'");
  }
  return value;
}

// from_chars also reads "nan" and "inf" as floats, so isfinite has to refuse them. Negative scores
// pass, and the decimal sign is a point whatever the locale.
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

// The option getopt stopped at: a long one is the argument it just took (without
// any "=value"), a short one is in optopt.
std::string offendingOption(char* const argv[]) {
  std::string arg = optind > 0 ? argv[optind - 1] : "";
  // "--colour=red" is cut to "--colour"; without a '=' find gives npos and substr keeps the whole
  // argument.
  if (arg.starts_with("--")) return arg.substr(0, arg.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

}  // namespace

// A repeated option overwrites its earlier value. --help and --version return from inside the
// loop, so nothing after them is read and no combination is checked, but a wrong option before
// them still fails.
Result<ParsedCommand> parseCommandLine(int argc, char* const argv[], int defaultJobs,
                                       const std::string& defaultCache,
                                       const std::string& defaultLib) {
  ParsedCommand parsed;
  ClientOptions& options = parsed.options;
  options.jobs = defaultJobs;
  // Tells "--cache=" from no --cache at all: both leave options.cache empty, but the first is an
  // error and the second gets the default.
  bool cacheGiven = false;
  bool sidecarChoiceGiven = false;

  // getopt keeps its position in globals: start afresh on every call, and let this
  // function word the errors instead of getopt printing its own.
  optind = 0;
  opterr = 0;
  for (;;) {
    // The leading ':' makes getopt report a missing value as ':' instead of '?', which keeps the
    // two error messages apart. As the string doesn't start with '+' or '-', GNU getopt moves
    // paths behind the options, so "a.jpg -j2" works.
    int id = getopt_long(argc, argv, ":hb:j:Lo:", kLongOptions, nullptr);
    if (id == -1) break;
    // optarg is null for an option without a value, and a std::string can't be made from null. An
    // empty value, as in "--cache=", therefore looks the same here as none.
    std::string value = optarg != nullptr ? optarg : "";
    switch (id) {
      case 'h':
        parsed.helpRequested = true;
        return parsed;
      case kServer:
        options.server = value;
        break;
      case kModel:
        options.model = value;
        break;
      case kLib:
        options.lib = value;
        break;
      case kCache:
        options.cache = value;
        cacheGiven = true;
        break;
      case 'b': {
        auto batch = parsePositive("batch", value);
        if (!batch) return std::unexpected(batch.error());
        options.batch = *batch;
        break;
      }
      case 'j': {
        auto jobs = parsePositive("jobs", value);
        if (!jobs) return std::unexpected(jobs.error());
        options.jobs = *jobs;
        break;
      }
      case kFormat: {
        auto format = parseFormat(value);
        if (!format) return std::unexpected(format.error());
        options.format = *format;
        break;
      }
      case 'L':
        options.followLinks = true;
        break;
      case kMin: {
        auto score = parseScore(value);
        if (!score) return std::unexpected(score.error());
        options.minScore = *score;
        break;
      }
      case kTop: {
        auto top = parsePositive("top", value);
        if (!top) return std::unexpected(top.error());
        // parsePositive gives at least 1, so the conversion to unsigned can't wrap.
        options.top = static_cast<std::size_t>(*top);
        break;
      }
      case 'o':
        if (value.empty()) return fail("--output is empty");
        options.outputFile = value;
        break;
      case kRelative:
        options.relativePaths = true;
        break;
      case kCheckModel:
        // After the loop a non-empty checkModel is the only sign that this option was given; an
        // empty one would slip through to the checks for scoring photos.
        if (value.empty()) return fail("--check-model is empty");
        options.checkModel = value;
        break;
      case kVersion:
        parsed.versionRequested = true;
        return parsed;
      // Ratings in XMP sidecars.
      case kWriteXmp:
        options.xmp.enabled = true;
        break;
      case kXmpStem:
        options.xmp.name = SidecarName::kStemAndXmp;
        // Only noted here, since --write-xmp may still follow; the check after the loop makes the
        // order of the two irrelevant.
        sidecarChoiceGiven = true;
        break;
      case kOverwriteRatings:
        options.xmp.overwriteHandRatings = true;
        sidecarChoiceGiven = true;
        break;
      case kStars: {
        auto stars = parseStarThresholds(value);
        if (!stars) return std::unexpected(stars.error());
        options.xmp.stars = *stars;
        sidecarChoiceGiven = true;
        break;
      }
      case ':':
        return fail("option '" + offendingOption(argv) + "' needs a value");
      default:
        return fail("unknown option '" + offendingOption(argv) + "'");
    }
  }
  // optind now stands at the first path, past any "--", so an argument after "--" becomes a path
  // even if it starts with dashes.
  for (int i = optind; i < argc; ++i) options.paths.emplace_back(argv[i]);
  // Filled in only without --server, because a default library would otherwise trip the check
  // below that refuses --lib beside --server. It comes before the --check-model branch so that
  // this too can use the default.
  if (options.server.empty() && options.lib.empty()) options.lib = defaultLib;
  options.cacheGiven = cacheGiven;

  // Comes before the test for missing photos, since a model check takes none and would otherwise
  // be refused there.
  if (!options.checkModel.empty()) {
    if (options.lib.empty()) return fail("--check-model needs --lib FILE, the ONNX Runtime library");
    if (!options.paths.empty() || !options.server.empty() || !options.model.empty() ||
        cacheGiven) {
      return fail("--check-model takes only --lib: no photos, --server, --model or --cache");
    }
    return parsed;
  }
  if (options.paths.empty()) return fail("no photos given: name JPEG files or folders to score");
  if (sidecarChoiceGiven && !options.xmp.enabled) {
    return fail("--xmp-stem, --overwrite-ratings and --stars go with --write-xmp");
  }
  if (!options.server.empty()) {
    // Only tests the address; the text stays in options.server as typed. A malformed address is
    // reported before a clash with other options.
    if (!splitHostPort(options.server)) {
      return fail("--server wants HOST:PORT, such as 127.0.0.1:8080, not '" + options.server +
                  "'");
    }
    // A non-empty lib can only come from --lib here, as the default was not filled in. cacheGiven
    // is tested rather than options.cache so that "--cache=" counts as well.
    if (!options.model.empty() || !options.lib.empty() || cacheGiven) {
      return fail(
          "--model, --lib and --cache are for the service the client starts; "
          "leave them out with --server");
    }
  } else {
    // With a default library --model alone is enough, as lib was filled in above.
    if (options.model.empty() || options.lib.empty()) {
      return fail("give --server HOST:PORT, or --model and --lib to start a service");
    }
    if (!cacheGiven) options.cache = defaultCache;
    // Catches both "--cache=" and an empty defaultCache.
    if (options.cache.empty()) return fail("--cache is empty");
  }
  return parsed;
}

// The defaults for --batch and --format are written out in the text, so they must be changed
// together with those in ClientOptions. The default library's line appears only when defaultLib is
// not empty.
std::string usageText(const std::string& program, const std::string& defaultCache,
                      const std::string& defaultLib) {
  return "Usage: " + program +
         " [OPTION]... PATH...\n"
         "Score the aesthetic quality of JPEG photos. Each PATH is a JPEG file or a folder,\n"
         "searched recursively for *.jpg and *.jpeg files.\n"
         "\n"
         "Service (one of the two):\n"
         "      --server HOST:PORT  use a running photo-scorer service\n"
         "      --model FILE        start a service with this ONNX model ...\n"
         "      --lib FILE          ... and this ONNX Runtime library ...\n" +
         (defaultLib.empty() ? "" : "                          (default: " + defaultLib + ")\n") +
         "      --cache FILE        ... and this score cache\n"
         "                          (default: " +
         defaultCache +
         ",\n"
         "                          HASH from the model file's bytes: one cache per model)\n"
         "\n"
         "Scoring:\n"
         "  -b, --batch N           photos per request (default 8)\n"
         "  -j, --jobs N            requests in flight at once (default: number of cores)\n"
         "\n"
         "Folders:\n"
         "  -L, --follow            follow links to folders met inside a folder (by\n"
         "                          default they are not followed; a link named as a\n"
         "                          PATH always is)\n"
         "\n"
         "Output:\n"
         "      --format FORMAT     table (default), csv or json\n"
         "      --min SCORE         list only photos scored SCORE or more\n"
         "      --top N             list only the N best photos\n"
         "                          (photos that failed are always listed)\n"
         "  -o, --output FILE       write the list to FILE instead of standard output\n"
         "      --relative          show paths below the folder PATH that found them\n"
         "\n"
         "Other:\n"
         "      --check-model FILE  with --lib: check that an ONNX model fits the service,\n"
         "                          and score a built-in picture with it\n"
         "      --version           show the version and exit\n"
         "  -h, --help              show this help and exit\n"
         "\n"
         "Ratings for photo catalogues:\n"
         "      --write-xmp         write each score as 1 to 5 stars (xmp:Rating) into an XMP\n"
         "                          sidecar beside the photo, NAME.EXT.xmp; the photo itself\n"
         "                          is never changed, nor a rating set by hand\n"
         "      --xmp-stem          name the sidecars NAME.xmp instead\n"
         "      --overwrite-ratings replace ratings set by hand too\n"
         "      --stars T1,T2,T3,T4 lowest score of 2, 3, 4 and 5 stars (default 4,5,6,7)\n"
         "\n"
         "Photos that did not change since they were last scored are answered from the\n"
         "cache. Exit status: 0 when every photo was scored, 1 when a photo failed, a\n"
         "folder could not be searched or the service could not be used, 2 for a wrong\n"
         "command line, 128 + the signal's number after Ctrl-C or another signal (the\n"
         "photos scored until then are listed).\n";
}

}  // namespace photo_scorer
