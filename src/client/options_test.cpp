#include "client/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace photo_scorer {

namespace {

Result<ParsedCommand> parse(std::initializer_list<const char*> args) {
  std::vector<std::string> storage = {"photo-scorer-client"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(storage.size()), argv.data(), 4, "/home/u/cache.sqlite");
}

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

TEST(ParseCommandLine, HelpWinsOverEverythingElse) {
  for (auto args : {std::initializer_list<const char*>{"--help"}, {"-h", "--bogus"}, {"x", "-h"}}) {
    auto parsed = parse(args);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->helpRequested);
  }
}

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
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_THAT(parsed.error().message(), testing::HasSubstr(c.message));
  }
}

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
