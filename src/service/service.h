// The photo-scorer service apart from its start-up: its command line and what it
// serves over HTTP. parseOptions and usageText may be called on any thread;
// serveService runs on the thread that calls it until serving fails.
//
// The command line has seven options with a value and two yes/no options, read by
// the usual option-parser rules (one or two dashes, "=value" or the next argument,
// parsing stops at the first non-option, a lone "-" or after "--", the last value
// wins). A yes/no option named alone is yes and never takes the next argument;
// "=false" or "=0" says no.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/common.h"

namespace photo_scorer {

class Cache;
class HttpListener;
class Scorer;

struct Options {
  std::int64_t port = 0;
  std::string model;
  std::string lib;
  std::string cache;
  // Each photo is turned upright by its EXIF orientation before it is resampled.
  bool applyOrientation = false;
  // Start-up ends with status 1 when the model does not load or does not fit.
  bool requireModel = false;
  // How long a connection waits for its peer (see ConnectionTimeouts); zero
  // waits without limit.
  std::chrono::seconds headerTimeout = kHeaderTimeout;
  std::chrono::seconds idleTimeout = kIdleTimeout;
  std::chrono::seconds ioTimeout = kIoTimeout;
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

// Serves the service's routes on `listener`: "/health", "/score", whose photos are
// looked up in `cache` and scored by `scorer`, "/model", what `scorer` found of its
// model and the `options` it is served with, and "/shutdown". Each body is padded
// as the "/score" reader needs. Returns only when serving fails, with why; `cache`
// and `scorer` are used on connection threads until the process ends.
Error serveService(HttpListener& listener, Cache& cache, Scorer& scorer, const Options& options);

}  // namespace photo_scorer
