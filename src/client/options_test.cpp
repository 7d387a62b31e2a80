/*
 * Checks parseCommandLine through a helper that builds argv from a list of words, and usageText by
 * looking for pieces of its text. Accepted command lines are compared field by field; refused ones
 * stand in tables, each with a part of the message expected. The helper passes fixed defaults, 4
 * jobs and one cache path but no library, and several expectations rest on these.
 */
#include "client/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace photo_scorer {

namespace {

// The first word stands for the program name, which getopt skips. The closing null is argv[argc]
// and is not counted in argc.
Result<ParsedCommand> parse(std::initializer_list<const char*> args) {
  std::vector<std::string> storage = {"photo-scorer-client"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once `storage` is complete, since a growing vector would move its
  // strings and leave them dangling. getopt may reorder the pointers in `argv`, which leaves
  // `storage` as it was.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(storage.size()), argv.data(), 4, "/home/u/cache.sqlite");
}

// The 4 jobs come from the helper and the batch of 8 from ClientOptions. The values are given in
// both spellings, after a space and after '='.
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

// Covers a path ahead of the options, a value joined to its short option (-j2) and a path that
// looks like an option after "--".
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

// "--bogus" goes unnoticed because parsing stops at the -h before it; in the other order it would
// be an error. The first list names its type so that the loop can deduce it for the bare ones.
TEST(ParseCommandLine, HelpWinsOverEverythingElse) {
  for (auto args : {std::initializer_list<const char*>{"--help"}, {"-h", "--bogus"}, {"x", "-h"}}) {
    auto parsed = parse(args);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->helpRequested);
  }
}

// "--model m" alone fails only because the helper gives no default library. The "-j 2x" row
// expects --jobs in the message, as errors use the long name.
TEST(ParseCommandLine, RejectsWrongCommandLines) {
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
    // ASSERT ends the test at the first row wrongly accepted, since error() below needs a failed
    // result; the streamed text tells which row it was.
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_THAT(parsed.error().message(), testing::HasSubstr(c.message));
  }
}

TEST(ParseCommandLine, FollowingChoosingAndWritingToAFile) {
  auto parsed = parse({"--server", "[::1]:8080", "-L", "--min", "6.5", "--top=3", "-o", "best.csv",
                       "--relative", "photos"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  const ClientOptions& o = parsed->options;
  EXPECT_TRUE(o.followLinks);
  // 6.5 has an exact binary form, so comparing floats for equality holds.
  EXPECT_EQ(o.minScore, 6.5f);
  EXPECT_EQ(o.top, 3u);
  EXPECT_EQ(o.outputFile, "best.csv");
  EXPECT_TRUE(o.relativePaths);
  EXPECT_FALSE(o.cacheGiven);
}

// The check passes without any path, which a scoring run would refuse, and --version returns
// before "--bogus" is read.
TEST(ParseCommandLine, CheckModelTakesOnlyTheLibraryAndVersionWins) {
  auto check = parse({"--check-model", "m.onnx", "--lib", "ort.so"});
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_EQ(check->options.checkModel, "m.onnx");
  EXPECT_TRUE(check->options.paths.empty());
  auto version = parse({"--version", "--bogus"});
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->versionRequested);
}

// Ports 0 and 65536 lie just outside the valid 1 to 65535, and "::1:80" lacks the brackets an IPv6
// address needs. "nan" is read as a float and refused only for not being finite. The empty word
// after -o is a value, so the error is about emptiness, not a missing value.
TEST(ParseCommandLine, RejectsWrongChoicesAndServerAddresses) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* message;
  };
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
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.args);
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_THAT(parsed.error().message(), testing::HasSubstr(c.message));
  }
}

// No default library is passed, so the text looked at here has no default line under --lib.
TEST(UsageText, NamesEveryOptionAndTheDefaultCache) {
  std::string text = usageText("photo-scorer-client", "/home/u/cache.sqlite");
  EXPECT_TRUE(text.starts_with("Usage: photo-scorer-client [OPTION]... PATH...\n"));
  for (const char* option : {"--server", "--model", "--lib", "--cache", "--batch", "--jobs",
                             "--format", "--help", "/home/u/cache.sqlite"}) {
    EXPECT_THAT(text, testing::HasSubstr(option));
  }
}

}  // namespace

}  // namespace photo_scorer
