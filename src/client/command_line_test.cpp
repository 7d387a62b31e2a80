/*
 * Runs whole command lines through parseCommandLine and compares either the filled ClientOptions
 * or the text of the error, then looks for expected pieces in what clientUsageText returns. The
 * refusals are tables of cases, each pairing its arguments with part of the expected message. What
 * fills an option left out depends on the defaults a test hands in: `parse` gives a job count and
 * a cache path but no library or model, so the tests about installed files build their own argv to
 * add those.
 */
#include "client/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "client/installed_files.h"

namespace photo_scorer {

namespace {

// getopt takes writable `char*` arguments and may reorder them, so the literals are copied into
// strings that live until parsing is over. The program name fills argv[0], which getopt skips, and
// the closing null is not counted in argc.
Result<ParsedCommand> parse(std::initializer_list<const char*> args) {
  std::vector<std::string> storage = {"photo-scorer-client"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(storage.size()), argv.data(), 4, "/home/u/cache.sqlite");
}

// Both spellings of a value, `--model m.onnx` and `--lib=ort.so`, have to work. The 4 jobs and the
// cache path are the defaults that `parse` hands in, while the batch of 8 is ClientOptions' own
// initial value.
TEST(ParseCommandLine, StartsItsOwnServiceWithDefaults) {
  auto parsed = parse({"--model", "m.onnx", "--lib=ort.so", "photos", "one.jpg"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  const ClientOptions& o = parsed->options;
  EXPECT_EQ(o.server, "");
  EXPECT_EQ(o.model, "m.onnx");
  EXPECT_EQ(o.lib, "ort.so");
  EXPECT_EQ(o.cache, "/home/u/cache.sqlite");
  EXPECT_EQ(o.batch, 8);
  EXPECT_EQ(o.jobs, 4);
  EXPECT_EQ(o.format, OutputFormat::kTable);
  EXPECT_THAT(o.paths, testing::ElementsAre("photos", "one.jpg"));
}

// getopt_long moves operands behind the options as it scans, so `a.jpg` is still there to collect
// from optind on. After `--` nothing is read as an option, which makes `--odd-name.jpg` a path.
TEST(ParseCommandLine, OptionsMayFollowPathsAndDashDashEndsThem) {
  auto parsed = parse({"a.jpg", "--server", "127.0.0.1:9000", "-j2", "-b", "3", "--format=json",
                       "--", "--odd-name.jpg"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  const ClientOptions& o = parsed->options;
  EXPECT_EQ(o.server, "127.0.0.1:9000");
  EXPECT_EQ(o.jobs, 2);
  EXPECT_EQ(o.batch, 3);
  EXPECT_EQ(o.format, OutputFormat::kJson);
  EXPECT_THAT(o.paths, testing::ElementsAre("a.jpg", "--odd-name.jpg"));
}

// readArguments returns at the first help option, so the `--bogus` behind it is never looked at,
// and parseCommandLine then skips the checks that would miss the photos. The order matters: an
// unknown option ahead of `-h` would be reported instead.
TEST(ParseCommandLine, HelpWinsOverEverythingElse) {
  // The first list spells out its type because `auto` cannot deduce an element type from bare
  // nested braces; the other two convert to it.
  for (auto args : {std::initializer_list<const char*>{"--help"}, {"-h", "--bogus"}, {"x", "-h"}}) {
    auto parsed = parse(args);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->helpRequested);
  }
}

// Bad values and unknown options are refused while the arguments are read, missing or clashing
// ones only once all are known. An empty `--cache=` is an error instead of falling back on the
// default path.
TEST(ParseCommandLine, RejectsWrongCommandLines) {
  // An initializer_list only points at its elements. Braces written directly in the array below
  // keep them alive as long as `cases`.
  struct Case {
    std::initializer_list<const char*> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--server", "h:1"}, "no photos given"},
      {{"photos"}, "give --server HOST:PORT, or --model and --lib"},
      {{"--model", "m", "photos"}, "give --server HOST:PORT, or --model and --lib"},
      {{"--server", "h:1", "--model", "m", "photos"}, "leave them out with --server"},
      {{"--server", "h:1", "--cache", "c", "photos"}, "leave them out with --server"},
      {{"--server", "h:1", "--batch", "0", "photos"}, "--batch wants a whole number"},
      {{"--server", "h:1", "-j", "2x", "photos"}, "--jobs wants a whole number"},
      {{"--server", "h:1", "--format", "xml", "photos"}, "--format wants table, csv or json"},
      {{"--server", "h:1", "--colour", "photos"}, "unknown option '--colour'"},
      {{"--server", "h:1", "-x", "photos"}, "unknown option '-x'"},
      {{"photos", "--server"}, "option '--server' needs a value"},
      {{"--model", "m", "--lib", "l", "--cache=", "photos"}, "--cache is empty"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.args);
    // Stops the test here, since error() may be called only on a result that holds an error; the
    // message tells which case was wrongly accepted.
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_THAT(parsed.error().message(), testing::HasSubstr(c.message));
  }
}

// An IPv6 host is accepted in brackets. 6.5 has an exact binary form, so the float can be compared
// with plain equality.
TEST(ParseCommandLine, FollowingChoosingAndWritingToAFile) {
  auto parsed = parse({"--server", "[::1]:8080", "-L", "--min", "6.5", "--top=3", "-o", "best.csv",
                       "--relative", "photos"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  const ClientOptions& o = parsed->options;
  EXPECT_TRUE(o.followLinks);
  EXPECT_EQ(o.minScore, 6.5f);
  EXPECT_EQ(o.top, 3u);
  EXPECT_EQ(o.outputFile, "best.csv");
  EXPECT_TRUE(o.relativePaths);
  EXPECT_FALSE(o.cacheGiven);
}

// A model check takes its own branch, so having no paths is right here, whereas a scoring run
// would fail with "no photos given". `--version` ends the reading before `--bogus` is reached.
TEST(ParseCommandLine, CheckModelTakesOnlyTheLibraryAndVersionWins) {
  auto check = parse({"--check-model", "m.onnx", "--lib", "ort.so"});
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_EQ(check->options.checkModel, "m.onnx");
  EXPECT_TRUE(check->options.paths.empty());
  auto version = parse({"--version", "--bogus"});
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->versionRequested);
}

// Ports 0 and 65536 lie just outside the accepted range, and a sign, a scheme, an empty host or an
// IPv6 address without brackets is refused too.
TEST(ParseCommandLine, RejectsWrongChoicesAndServerAddresses) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* message;
  };
  // The address cases need the path `p`, because missing photos are reported before the address is
  // checked. getopt takes the argument after `--group-window` as its value even when it starts
  // with a dash, so `-1` reaches the check of the seconds.
  const Case cases[] = {
      {{"--server", "18999", "p"}, "--server wants HOST:PORT, such as 127.0.0.1:8080, not '18999'"},
      {{"--server", "http://127.0.0.1:1", "p"}, "not 'http://127.0.0.1:1'"},
      {{"--server", "::1:80", "p"}, "not '::1:80'"},
      {{"--server", "h:0", "p"}, "not 'h:0'"},
      {{"--server", "h:65536", "p"}, "not 'h:65536'"},
      {{"--server", "h:+80", "p"}, "not 'h:+80'"},
      {{"--server", ":80", "p"}, "not ':80'"},
      {{"--server", "h:1", "--min", "six", "p"}, "--min wants a score such as 6.5, not 'six'"},
      {{"--server", "h:1", "--min", "nan", "p"}, "--min wants a score"},
      {{"--server", "h:1", "--top", "0", "p"}, "--top wants a whole number of at least 1"},
      {{"--server", "h:1", "-o", "", "p"}, "--output is empty"},
      {{"--check-model", "m.onnx"}, "--check-model needs --lib FILE"},
      {{"--check-model", "m.onnx", "--lib", "l", "p"}, "--check-model takes only --lib"},
      {{"--server", "h:1", "--group-window", "3", "p"}, "--group-window goes with --group"},
      {{"--server", "h:1", "--group", "--group-window", "-1", "p"}, "--group-window wants seconds"},
      {{"--server", "h:1", "--group", "--group-window", "two", "p"}, "not 'two'"},
      {{"--server", "h:1", "--group", "--group-window", "1e12", "p"}, "not '1e12'"},
      {{"--server", "h:1", "--html", "", "p"}, "--html is empty"},
      {{"--server", "h:1", "--stars", "6,7,7.5,8", "p"}, "go with --write-xmp"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.args);
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_THAT(parsed.error().message(), testing::HasSubstr(c.message));
  }
}

// A model alone selects the default cache, but a given `--cache` wins even beside `--model`.
// `--dry-run` may come before `--prune`, as the two are compared only after all arguments are
// read.
TEST(ParseCommandLine, PruneNamesItsCacheAndTakesNothingToScore) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* cache;
    bool dryRun;
  };
  const Case cases[] = {
      {{"--prune", "--model", "m.onnx"}, "/home/u/cache.sqlite", false},
      {{"--prune", "--dry-run", "--model", "m.onnx", "--lib", "l"}, "/home/u/cache.sqlite", true},
      {{"--prune", "--cache", "/c.sqlite"}, "/c.sqlite", false},
      {{"--dry-run", "--prune", "--cache", "/c.sqlite", "--model", "m.onnx"}, "/c.sqlite", true},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.args);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_TRUE(parsed->options.prune);
    EXPECT_EQ(parsed->options.cache, c.cache);
    EXPECT_EQ(parsed->options.dryRun, c.dryRun);
    EXPECT_FALSE(parsed->options.tryUserService);
  }

  struct Refused {
    std::initializer_list<const char*> args;
    const char* message;
  };
  // A bare `--prune` fails here only because `parse` passes no default model; with one, the model
  // would count as named and the default cache would be pruned.
  const Refused refused[] = {
      {{"--dry-run", "--server", "h:1", "p"}, "--dry-run goes with --write-xmp or --prune"},
      {{"--prune", "--model", "m.onnx", "p"}, "--prune takes no photos"},
      {{"--prune", "--server", "h:1"}, "--prune takes no photos, --server"},
      {{"--prune"}, "--prune needs --model FILE or --cache FILE"},
      {{"--prune", "--cache", ""}, "--cache is empty"},
  };
  for (const Refused& r : refused) {
    auto parsed = parse(r.args);
    ASSERT_FALSE(parsed) << r.message;
    EXPECT_THAT(parsed.error().message(), testing::HasSubstr(r.message));
  }
}

// `--stars` is accepted without `--write-xmp` because the page of `--html` uses the thresholds as
// well.
TEST(ParseCommandLine, PageAndGroupOptions) {
  auto parsed = parse({"--server", "h:1", "--html", "sheet.html", "--stars", "6,7,7.5,8", "--group",
                       "--group-window", "0.5", "p"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->options.htmlFile, "sheet.html");
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(parsed->options.xmp.rating.stars, (StarThresholds{{6, 7, 7.5, 8}}));
  EXPECT_TRUE(parsed->options.group);
  EXPECT_EQ(parsed->options.groupWindowSeconds, 0.5);
  // A second parse in the same process must start from the defaults again, with nothing left over
  // from the first.
  auto plain = parse({"--server", "h:1", "p"});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->options.htmlFile.empty());
  EXPECT_FALSE(plain->options.group);
  EXPECT_EQ(plain->options.groupWindowSeconds, kDefaultGroupWindowSeconds);
}

// The usage line has to come first. The cache path shows up through the row whose shown default is
// the cache.
TEST(UsageText, NamesEveryOptionAndTheDefaultCache) {
  std::string text = clientUsageText("photo-scorer-client", "/home/u/cache.sqlite");
  EXPECT_TRUE(text.starts_with("Usage: photo-scorer-client [OPTION]... PATH...\n"));
  for (const char* option : {"--server", "--model", "--lib", "--cache", "--batch", "--jobs",
                             "--format", "--help", "--prune", "--dry-run", "/home/u/cache.sqlite"}) {
    EXPECT_THAT(text, testing::HasSubstr(option));
  }
}

// With `--write-xmp`, `--dry-run` is carried over into the sidecar settings; with `--prune` it
// would not be.
TEST(ParseCommandLine, SidecarOptions) {
  auto parsed = parse({"--server", "h:1", "--write-xmp", "--xmp-stem", "--overwrite-ratings",
                       "--stars=3,4.5,6,8", "--unrated", "0,1", "--dry-run", "p"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  const SidecarSettings& xmp = parsed->options.xmp;
  EXPECT_TRUE(xmp.enabled);
  EXPECT_EQ(xmp.name, SidecarName::kStemAndXmp);
  EXPECT_TRUE(xmp.rating.overwriteHandRatings);
  EXPECT_EQ(xmp.rating.stars, (StarThresholds{{3, 4.5, 6, 8}}));
  EXPECT_EQ(xmp.rating.unrated, (std::vector<double>{0, 1}));
  EXPECT_TRUE(xmp.dryRun);

  auto plain = parse({"--server", "h:1", "--write-xmp", "p"});
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->options.xmp.name, SidecarName::kPhotoNameAndXmp);
  EXPECT_FALSE(plain->options.xmp.rating.overwriteHandRatings);
  EXPECT_EQ(plain->options.xmp.rating.stars, kDefaultStarThresholds);
  EXPECT_EQ(plain->options.xmp.rating.unrated, (std::vector<double>{0}));
  EXPECT_FALSE(plain->options.xmp.dryRun);
  EXPECT_FALSE(parse({"--server", "h:1", "p"})->options.xmp.enabled);

  // `--unrated=0,1` is written as one argument so that each pair can hold a single option.
  const std::pair<const char*, const char*> alone[] = {
      {"--dry-run", "--dry-run goes with --write-xmp or --prune"},
      {"--unrated=0,1", "--unrated goes with --write-xmp"},
  };
  for (auto [option, message] : alone) {
    auto parsed = parse({"--server", "h:1", option, "p"});
    ASSERT_FALSE(parsed) << option;
    // Compares the whole text, as the second message is built from the name of the option that was
    // given.
    EXPECT_EQ(parsed.error().message(), message);
  }
}

// The default library fills in only for a missing `--lib`. It must stay out when `--server` is
// given, or checkScoringRun would take it for a clash and refuse the command line.
TEST(ParseCommandLine, LibraryDefaultsToTheOneInstalledWithTheClient) {
  auto parseWithLibrary = [](std::vector<std::string> storage) {
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(storage.size()), argv.data(), 1, "c.sqlite",
                            "/opt/lib/ort.so");
  };
  auto parsed = parseWithLibrary({"photo-scorer-client", "--model", "m.onnx", "p"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->options.lib, "/opt/lib/ort.so");

  auto given = parseWithLibrary({"photo-scorer-client", "--model", "m.onnx", "--lib", "o.so", "p"});
  ASSERT_TRUE(given) << given.error().message();
  EXPECT_EQ(given->options.lib, "o.so");

  // A running service needs no library from the client.
  auto served = parseWithLibrary({"photo-scorer-client", "--server", "h:1", "p"});
  ASSERT_TRUE(served) << served.error().message();
  EXPECT_EQ(served->options.lib, "");
}

// The user service is tried only when none of the four service options is named: `--cache` or
// `--lib` still gets the installed model, but turns the attempt off. That is decided before the
// default library is filled in, which would otherwise count as named. With `--check-model` the
// model stays empty, since checkModelCheck refuses one.
TEST(ParseCommandLine, InstalledModelIsTheDefaultAndTheUserServiceIsTriedWithoutServiceOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string model;
    bool tryUserService;
  };
  const Case cases[] = {
      {{"p"}, "/opt/share/demo.onnx", true},
      {{"--cache", "c.sqlite", "p"}, "/opt/share/demo.onnx", false},
      {{"--lib", "o.so", "p"}, "/opt/share/demo.onnx", false},
      {{"--model", "m.onnx", "p"}, "m.onnx", false},
      {{"--server", "h:1", "p"}, "", false},
      {{"--check-model", "m.onnx"}, "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = {"photo-scorer-client"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto parsed = parseCommandLine(static_cast<int>(storage.size()), argv.data(), 1, "c.sqlite",
                                   "/opt/lib/ort.so", "/opt/share/demo.onnx");
    ASSERT_TRUE(parsed) << c.args[0] << ": " << parsed.error().message();
    EXPECT_EQ(parsed->options.model, c.model) << c.args[0];
    EXPECT_EQ(parsed->options.tryUserService, c.tryUserService) << c.args[0];
  }
}

TEST(UsageText, NamesTheSidecarOptionsAndTheInstalledLibrary) {
  std::string text = clientUsageText("photo-scorer-client", "/c.sqlite", "/opt/lib/ort.so");
  for (const char* part : {"--write-xmp", "--xmp-stem", "--overwrite-ratings", "--stars",
                           "default 4,5,6,7", "(default: /opt/lib/ort.so)", "--unrated LIST",
                           "--dry-run"}) {
    EXPECT_THAT(text, testing::HasSubstr(part));
  }
  // An empty default library must leave out its whole "(default: ...)" line.
  EXPECT_THAT(clientUsageText("photo-scorer-client", "/c.sqlite"),
              testing::Not(testing::HasSubstr("ort.so")));
}

// The default is spread over two help lines with the second one indented, so each half is looked
// for separately. Without a default model neither half is printed, and the service's address is
// absent.
TEST(UsageText, NamesTheInstalledModelAfterTheUserService) {
  std::string text =
      clientUsageText("photo-scorer-client", "/c.sqlite", "/opt/lib/ort.so", "/opt/demo.onnx");
  EXPECT_THAT(
      text, testing::HasSubstr("(default: the service on " + userServiceAddress() + " when one\n"));
  EXPECT_THAT(text, testing::HasSubstr("answers there, else /opt/demo.onnx)\n"));
  EXPECT_THAT(clientUsageText("photo-scorer-client", "/c.sqlite", "/opt/lib/ort.so"),
              testing::Not(testing::HasSubstr(userServiceAddress())));
}

}  // namespace

}  // namespace photo_scorer
