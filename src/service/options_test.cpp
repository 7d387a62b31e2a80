/*
 * Runs the option parser on tables of command lines and compares the fields it fills in, or the
 * exit status and the full text it gives back. The usage text is checked literally once; the
 * rejection cases then build their expected text from usageText itself, so a change of wording
 * there fails only the layout test. Yes/no options and time limits have tables of their own, apart
 * from the port and the strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/service.h"

namespace photo_scorer {

namespace {

constexpr std::string_view kProgram = "./photo-scorer";

// The arguments come without the program's own path, which parseOptions takes separately and uses
// only for the usage text.
std::expected<Options, OptionsExit> parse(std::vector<std::string_view> args) {
  return parseOptions(args, kProgram);
}

// The usage text is a kept wording, spelt out here and in the black-box test of
// the binary's output (tests/blackbox/service/test_startup.py) alike.
TEST(OptionsTest, UsageTextLayout) {
  // The default times are written out as numbers, so changing one of the constants behind them
  // fails here as well.
  EXPECT_EQ(usageText("/opt/bin/photo-scorer"),
            "Usage of /opt/bin/photo-scorer:\n"
            "  -apply-orientation\n"
            "    \tturn each photo upright by its EXIF orientation before scoring\n"
            "  -cache string\n"
            "    \tpath to score cache SQLite file\n"
            "  -header-timeout seconds\n"
            "    \tseconds a request header may take from its first byte; 0 = no limit"
            " (default 30)\n"
            "  -idle-timeout seconds\n"
            "    \tseconds a connection may wait for its next request; 0 = no limit"
            " (default 60)\n"
            "  -io-timeout seconds\n"
            "    \tseconds a request body or a reply may go without progress; 0 = no limit"
            " (default 60)\n"
            "  -lib string\n"
            "    \tpath to ONNX Runtime shared library\n"
            "  -model string\n"
            "    \tpath to nima.onnx\n"
            "  -port int\n"
            "    \tHTTP listen port (0 = OS-assigned)\n"
            "  -require-model\n"
            "    \tend at start-up when the model does not load or does not fit\n");
}

// A yes/no option never takes the next argument, so "-require-model -model m"
// names the model.
TEST(OptionsTest, YesNoOptions) {
  struct YesNoCase {
    std::vector<std::string_view> args;
    bool applyOrientation;
    bool requireModel;
    std::string model;
  };
  // In the third row "m.onnx" is not taken as a value; it is a non-option that ends parsing, so
  // the model stays empty. In the fifth row "=false" undoes the bare option before it, and "F" is
  // one of the accepted spellings of no.
  const std::vector<YesNoCase> cases = {
      {{}, false, false, ""},
      {{"-require-model", "-model", "m"}, false, true, "m"},
      {{"--apply-orientation", "m.onnx"}, true, false, ""},
      {{"-apply-orientation=true", "-require-model=1"}, true, true, ""},
      {{"-apply-orientation", "-apply-orientation=false", "--require-model=F"}, false, false, ""},
      {{"-require-model=TRUE", "-apply-orientation=t"}, true, true, ""},
  };
  for (const YesNoCase& c : cases) {
    auto got = parse(c.args);
    // An assertion, not an expectation, because the lines below read *got, which holds nothing
    // after an error. It ends the test at that row, so later rows are not tried.
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->applyOrientation, c.applyOrientation);
    EXPECT_EQ(got->requireModel, c.requireModel);
    EXPECT_EQ(got->model, c.model);
  }
}

// Each time limit takes whole seconds as an integer literal, 0 for none.
TEST(OptionsTest, TimeLimits) {
  using std::chrono::seconds;
  struct TimeLimitCase {
    std::vector<std::string_view> args;
    seconds header, idle, io;
  };
  // The empty row fixes the defaults. In the third row 0x10 is read as a valid 16 and then
  // replaced by 5, while 0 is kept as the value that means no limit. The last row is the largest
  // limit accepted, 4294967295; one more is refused in RejectedCommandLines.
  const std::vector<TimeLimitCase> cases = {
      {{}, seconds(30), seconds(60), seconds(60)},
      {{"-header-timeout", "2", "--idle-timeout=3", "-io-timeout", "4"},
       seconds(2),
       seconds(3),
       seconds(4)},
      {{"-io-timeout=0", "-header-timeout=0x10", "-header-timeout", "5"},
       seconds(5),
       seconds(60),
       seconds(0)},
      {{"-idle-timeout", "4294967295"}, seconds(30), seconds(4294967295), seconds(60)},
  };
  for (const TimeLimitCase& c : cases) {
    auto got = parse(c.args);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->headerTimeout, c.header);
    EXPECT_EQ(got->idleTimeout, c.idle);
    EXPECT_EQ(got->ioTimeout, c.io);
  }
}

// `want` is filled by position, in the order port, model, lib, cache, so moving those fields in
// Options would change what the rows mean. Fields left out keep their defaults.
struct AcceptedCase {
  std::vector<std::string_view> args;
  Options want;
};

TEST(OptionsTest, AcceptedCommandLines) {
  // 0x1F90 is 8080, so the hexadecimal form must give the same port as the decimal one. In the row
  // "-model -lib -cache --", "-lib" becomes the model and "--" the cache, so lib stays empty and
  // "--" does not end the parsing. In the last row "-bogus" is no error, because parsing has ended
  // before reaching it.
  const AcceptedCase cases[] = {
      {{}, {}},
      {{"-port", "8080", "-model", "m.onnx", "-lib", "l.so", "-cache", "c.db"},
       {8080, "m.onnx", "l.so", "c.db"}},
      {{"--port=0x1F90", "--model=m", "--lib=l", "--cache=c"}, {8080, "m", "l", "c"}},
      // An empty value after "=" is a value.
      {{"-model=", "-lib", "l"}, {0, "", "l", ""}},
      // The next argument is the value whatever it holds.
      {{"-model", "-lib", "-cache", "--"}, {0, "-lib", "", "--"}},
      // Only the first "=" splits; the rest belongs to the value.
      {{"-cache=a=b"}, {0, "", "", "a=b"}},
      // The last value wins.
      {{"-port=1", "-port", "2", "--model=a", "-model=b"}, {2, "b", "", ""}},
      // Parsing stops at a non-option, a lone "-" or after "--".
      {{"serve", "-model", "m"}, {}},
      {{"-port=5", "-", "-model", "m"}, {5, "", "", ""}},
      {{"-lib=l", "--", "-model", "m"}, {0, "", "l", ""}},
      {{"-lib=l", "--", "-bogus"}, {0, "", "l", ""}},
  };
  for (const AcceptedCase& c : cases) {
    auto got = parse(c.args);
    std::string line;
    // Joins the arguments into one line, used only to show which row failed.
    for (auto a : c.args) line.append(a).append(" ");
    ASSERT_TRUE(got.has_value()) << line << "-> " << got.error().text;
    // Only the port and the three strings are compared here; the other fields are covered by the
    // two tests above.
    EXPECT_EQ(got->port, c.want.port) << line;
    EXPECT_EQ(got->model, c.want.model) << line;
    EXPECT_EQ(got->lib, c.want.lib) << line;
    EXPECT_EQ(got->cache, c.want.cache) << line;
  }
}

// Status 0 goes with a help request and 2 with a refused command line.
struct RejectedCase {
  std::vector<std::string_view> args;
  int status;
  std::string message;  // the line before the usage text; empty for a help request
};

TEST(OptionsTest, RejectedCommandLines) {
  // Help ends parsing at once, so neither the "-bogus" nor the "-model" without a value after it
  // is reported. An unknown option is named with one dash and without its value, so "--verbose=1"
  // is told as "-verbose", whereas bad syntax quotes the whole argument. 9223372036854775808 is
  // one more than a signed 64-bit integer holds and 4294967296 one more than a time limit may be;
  // both are out of range, not parse errors. Control characters and quotes in a value come back
  // escaped.
  const RejectedCase cases[] = {
      {{"-h"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"--h"}, 0, ""},
      {{"-help=yes", "-bogus"}, 0, ""},
      {{"-port=1", "-help", "-model"}, 0, ""},
      {{"-verbose"}, 2, "flag provided but not defined: -verbose"},
      {{"--verbose=1"}, 2, "flag provided but not defined: -verbose"},
      {{"-Model", "m"}, 2, "flag provided but not defined: -Model"},
      {{"---model", "m"}, 2, "bad flag syntax: ---model"},
      {{"-=x"}, 2, "bad flag syntax: -=x"},
      {{"--=x"}, 2, "bad flag syntax: --=x"},
      {{"-model"}, 2, "flag needs an argument: -model"},
      {{"-lib=l", "--port"}, 2, "flag needs an argument: -port"},
      {{"-port", "08"}, 2, "invalid value \"08\" for flag -port: parse error"},
      {{"-port="}, 2, "invalid value \"\" for flag -port: parse error"},
      {{"-port", "80x"}, 2, "invalid value \"80x\" for flag -port: parse error"},
      {{"-port", "9223372036854775808"},
       2,
       "invalid value \"9223372036854775808\" for flag -port: value out of range"},
      {{"-port", "a\tb\"\x01"}, 2, "invalid value \"a\\tb\\\"\\x01\" for flag -port: parse error"},
      // The first error on the line is the one reported.
      {{"-port=x", "-verbose"}, 2, "invalid value \"x\" for flag -port: parse error"},
      {{"-require-model=yes"}, 2, "invalid boolean value \"yes\" for -require-model: parse error"},
      {{"--apply-orientation="}, 2, "invalid boolean value \"\" for -apply-orientation: parse error"},
      {{"-idle-timeout", "-1"}, 2, "invalid value \"-1\" for flag -idle-timeout: parse error"},
      {{"-io-timeout=1.5"}, 2, "invalid value \"1.5\" for flag -io-timeout: parse error"},
      {{"-header-timeout", "30s"},
       2,
       "invalid value \"30s\" for flag -header-timeout: parse error"},
      {{"-header-timeout=4294967296"},
       2,
       "invalid value \"4294967296\" for flag -header-timeout: value out of range"},
      {{"-io-timeout"}, 2, "flag needs an argument: -io-timeout"},
  };
  for (const RejectedCase& c : cases) {
    auto got = parse(c.args);
    std::string line;
    for (auto a : c.args) line.append(a).append(" ");
    // Must stop here if the line was accepted, since got.error() may be read only when there is no
    // value.
    ASSERT_FALSE(got.has_value()) << line;
    EXPECT_EQ(got.error().status, c.status) << line;
    // A help request prints the usage text alone; an error puts its message on a line before it.
    std::string want =
        c.message.empty() ? usageText(kProgram) : c.message + "\n" + usageText(kProgram);
    EXPECT_EQ(got.error().text, want) << line;
  }
}

}  // namespace

}  // namespace photo_scorer
