// The command line of the service: four options, read by the usual option-parser
// rules (one or two dashes, "=value" or the next argument, parsing stops at the
// first non-option, a lone "-" or after "--", the last value wins).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace photo_scorer {

struct Options {
  std::int64_t port = 0;
  std::string model;
  std::string lib;
  std::string cache;
};

// Why the process ends instead of starting: a help request (status 0, the usage
// text) or an option error (status 2, one message line and the usage text). The
// text goes to standard error as it stands, without the logger's prefix.
struct OptionsExit {
  int status;
  std::string text;
};

// Parses `args`, the arguments after the program path. `programPath` names the
// program in the usage text.
std::expected<Options, OptionsExit> parseOptions(std::span<const std::string_view> args,
                                                 std::string_view programPath);

// "Usage of PROGRAM:" and two lines per option, in alphabetical order.
std::string usageText(std::string_view programPath);

}  // namespace photo_scorer
