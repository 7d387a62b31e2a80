/*
 * Builds the texts of log lines, HTTP replies and error messages from values the callers pass in;
 * it writes nothing itself and keeps no state. Small helpers format the pieces several texts
 * share, such as durations, shapes and lists of problems, and the fixed limits are read from
 * limits.h so that a message names the limit in force. Some outside texts are quoted here, while
 * others, such as photo ids, are appended as they are and have their control characters escaped
 * when the logger writes the line.
 */
#include "common/log_lines.h"

#include <algorithm>

#include "common/html_text.h"
#include "common/limits.h"
#include "common/quoted_text.h"

namespace photo_scorer {

namespace {

// The problems of the model line, one after another: "REASON; REASON".
std::string joinedProblems(std::span<const std::string> problems) {
  std::string text;
  for (const std::string& problem : problems) {
    // The separator goes in front of a problem once the text holds something, so none trails at
    // the end, and an empty list gives an empty text.
    if (!text.empty()) text += "; ";
    text += problem;
  }
  return text;
}

// The shift drops any remainder, so the text is exact only for whole GiB: 2 << 30 bytes gives "2
// GiB", but one and a half would read "1 GiB".
std::string gibibytes(std::uint64_t bytes) { return std::to_string(bytes >> 30) + " GiB"; }

std::string secondsText(std::chrono::seconds limit) { return std::to_string(limit.count()) + " s"; }

// A header value or target for a log line: quoted, and cut short when long.
std::string forLog(std::string_view text) {
  // Counts bytes before quoting, so the quoted form can be longer where characters are escaped.
  constexpr std::size_t kShown = 200;
  if (text.size() <= kShown) return quotedText(text);
  // The dots stand outside the closing quote, which tells a cut text from one that ends in dots
  // itself.
  return quotedText(text.substr(0, kShown)) + "...";
}

std::string formatDelay(std::chrono::milliseconds delay) {
  // Seconds are used only when nothing is lost: 2000 ms reads "2s", while 1500 ms stays "1500ms"
  // and 5 ms "5ms".
  if (delay >= std::chrono::seconds(1) && delay.count() % 1000 == 0) {
    return std::to_string(delay.count() / 1000) + "s";
  }
  return std::to_string(delay.count()) + "ms";
}

// "[1 3 224 224]".
std::string shapeText(std::span<const std::int64_t> dims) {
  // Dimensions are parted by spaces here, unlike the commas of modelTensorText; the two forms
  // belong to different messages.
  std::string text = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(dims[i]);
  }
  return text + "]";
}

}  // namespace

// Strips the logger's timestamp from a line. The result is a view into the argument, so it must
// not outlive the text behind it. The length is tested first, which keeps the indexing within the
// line.
std::string_view logMessage(std::string_view line) {
  // "YYYY/MM/DD HH:MM:SS ": the separators at their places are enough to tell.
  if (line.size() >= kLogTimestampLength && line[4] == '/' && line[7] == '/' && line[13] == ':') {
    return line.substr(kLogTimestampLength);
  }
  // A line without the prefix, such as one another library printed, comes back whole.
  return line;
}

// The HTTP layer.

std::string bodyTooLargeDetail() {
  return "a request body may hold at most " + gibibytes(kMaxBodyBytes);
}

std::string bodyBudgetSpentDetail() {
  // This limit is on the sum over all requests, so a body well within its own limit can still meet
  // it.
  return "the request bodies being read would pass " + gibibytes(kMaxBodyBytesInFlight) +
         " together";
}

// The limit covers the header as a whole, whereas bodyTimedOutReply speaks of a gap without any
// byte, which a slow but steady body never reaches.
std::string headerTimedOutReply(std::chrono::seconds limit) {
  return "408 Request Timeout: the request header was not complete within " + secondsText(limit);
}

std::string bodyTimedOutReply(std::chrono::seconds limit) {
  return "408 Request Timeout: no byte of the request body came for " + secondsText(limit);
}

std::string foreignRequestReply(std::string_view header) {
  // Host is the one header with a reason of its own; any other name passed in is reported as the
  // sign of a web page. The reply leaves out the header's value, which only the log line shows.
  std::string reason =
      header == "Host" ? "the Host header names another host"
                       : "the " + std::string(header) + " header shows a request from a web page";
  return "403 Forbidden: " + reason;
}

std::string foreignRequestLine(std::string_view method, std::string_view target,
                               std::string_view header, std::string_view value) {
  // The target and the value come from the peer, so both are quoted and cut to 200 bytes.
  return "http: refused " + std::string(method) + " " + forLog(target) + " for its " +
         std::string(header) + " header " + forLog(value) +
         ": only programs on this machine are served, not web pages or other hosts";
}

std::string redirectNote(std::string_view location) {
  // The location sits in a double-quoted attribute, so its quotes must be escaped as well as its
  // markup: a & becomes &amp; and a quote cannot end the href.
  return "<a href=\"" + escapeHtml(location) + "\">Temporary Redirect</a>.\n\n";
}

std::string handlerFailedLine(std::string_view path, std::string_view failure) {
  return "http: handler for " + quotedText(path) + " failed: " + std::string(failure);
}

std::string invalidPortError(std::int64_t port) {
  return "listen tcp: address " + std::to_string(port) + ": invalid port";
}

std::string listenError(std::string_view address, std::string_view call, std::string_view reason) {
  std::string text = std::string("listen tcp ").append(address).append(": ");
  // An empty call leaves out its part together with the colon, giving "listen tcp ADDRESS: REASON"
  // instead of "listen tcp ADDRESS: bind: REASON".
  if (!call.empty()) text.append(call).append(": ");
  return text.append(reason);
}

std::string acceptError(std::string_view address, std::string_view reason) {
  return std::string("accept tcp ").append(address).append(": accept4: ").append(reason);
}

std::string acceptRetryLine(std::string_view error, std::chrono::milliseconds delay) {
  return "http: Accept error: " + std::string(error) + "; retrying in " + formatDelay(delay);
}

std::string connectionCapLine(std::size_t connections, std::uint64_t openFiles) {
  return "http: serving at most " + std::to_string(connections) +
         " connections at once: the limit of open files is " + std::to_string(openFiles);
}

std::string connectionRefusedLine(std::size_t connections) {
  return "http: connection refused: already serving " + std::to_string(connections) +
         " connections";
}

// The service.

std::string listeningLine(std::string_view address) {
  return std::string(kListeningOn).append(address);
}

std::string scoreErrorLine(std::string_view id, std::string_view reason) {
  // The opening words are a shared constant, so code that looks for such lines can use the same
  // text.
  return std::string(kScoreErrorFor).append(id).append(": ").append(reason);
}

std::string idTooLongError(std::size_t idBytes) {
  // Both numbers are bytes, not characters; the limit prints as 16384.
  return "id too long: " + std::to_string(idBytes) + " bytes, at most " +
         std::to_string(kMaxPhotoIdBytes);
}

std::string idTooLongLine(std::string_view id) {
  // At most 256 bytes are shown. An id no longer than that gives shown == id.size(), and the loop
  // below does not run.
  std::size_t shown = std::min(id.size(), kLoggedIdPrefixBytes);
  // Back to the start of a character, so that no UTF-8 sequence is cut in two.
  while (shown > 0 && shown < id.size() && (static_cast<unsigned char>(id[shown]) & 0xC0) == 0x80) {
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character occupies bytes 255
    // and 256, id[256] is such a byte, shown drops to 255 and the character is left out whole.
    --shown;
  }
  std::string shownId(id.substr(0, shown));
  shownId += "...";
  // The size reported is that of the full id, not of the part shown.
  return scoreErrorLine(shownId, idTooLongError(id.size()));
}

std::string cacheLookupFailedLine(std::string_view id, std::string_view reason) {
  return std::string("cache lookup failed for ").append(id).append(": ").append(reason);
}

std::string cacheStoreFailedLine(std::string_view id, std::string_view reason) {
  return std::string("cache store failed for ").append(id).append(": ").append(reason);
}

std::string cacheReopenedLine(std::string_view path) {
  return std::string("cache: ").append(path).append(" was deleted or replaced; opened it again");
}

std::string cacheReopenFailedLine(std::string_view path, std::string_view reason) {
  return std::string("cache: ")
      .append(path)
      .append(" was deleted or replaced; cannot open it again: ")
      .append(reason);
}

std::string scoreRequestAbandonedLine(std::size_t scored, std::size_t photos) {
  return "score request abandoned after scoring " + std::to_string(scored) + " of its " +
         std::to_string(photos) + " photos: the client has closed the connection";
}

std::string modelDoesNotLoadLine(std::string_view reason) {
  // Starts with the same constant as modelDoesNotFitLine, so one prefix finds both kinds of fatal
  // model line.
  return std::string(kModelFatalStart).append("does not load: ").append(reason);
}

std::string modelDoesNotFitLine(std::span<const std::string> problems) {
  return std::string(kModelFatalStart).append("does not fit: ") + joinedProblems(problems);
}

// The scorer.

std::string modelTensorText(std::string_view role, std::string_view name,
                            std::string_view elementType, std::span<const std::int64_t> shape) {
  // With role input, name x, type float and shape 1, 3, 224, 224 this gives: input "x" float
  // [1,3,224,224]. An empty shape gives [].
  std::string text = std::string(role).append(" \"").append(name).append("\" ");
  text.append(elementType).append(" [");
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

std::string missingModelTensorText(std::string_view role, std::string_view name) {
  return std::string("no ").append(role).append(" \"").append(name).append("\"");
}

std::string modelLine(std::string_view path, std::string_view sha256Prefix, std::string_view input,
                      std::string_view output, std::int64_t ratings,
                      std::span<const std::string> problems) {
  std::string line = std::string(kModelLineStart).append(path).append(" (sha256 ");
  line.append(sha256Prefix).append("): ").append(input).append(", ").append(output);
  line.append(", ").append(std::to_string(ratings)).append(" ratings, ");
  // input and output arrive as finished texts; the verdict comes last and depends only on whether
  // there are problems.
  if (problems.empty()) return line + "fits";
  return line + "does not fit: " + joinedProblems(problems);
}

// The service's options.

std::string badFlagSyntaxError(std::string_view arg) {
  return "bad flag syntax: " + std::string(arg);
}

std::string undefinedFlagError(std::string_view name) {
  // The dash is added here, so name must come without it.
  return "flag provided but not defined: -" + std::string(name);
}

std::string invalidBooleanError(std::string_view value, std::string_view name) {
  // The reason is fixed for booleans, whereas invalidFlagValueError takes it from the caller.
  return "invalid boolean value " + quotedText(value) + " for -" + std::string(name) + ": " +
         kParseError;
}

std::string flagNeedsArgumentError(std::string_view name) {
  return "flag needs an argument: -" + std::string(name);
}

std::string invalidFlagValueError(std::string_view value, std::string_view name,
                                  std::string_view reason) {
  return "invalid value " + quotedText(value) + " for flag -" + std::string(name) + ": " +
         std::string(reason);
}

// The model.

std::string ortLibraryLoadError(std::string_view libPath) {
  // Ends in a colon and a space because the cause's text follows, as Error::wrap joins them; the
  // other texts here that end this way work alike.
  return "Error loading ONNX shared library \"" + std::string(libPath) + "\": ";
}

std::string ortApiBaseMissingError(std::string_view libPath) {
  return "Error finding OrtGetApiBase function in " + std::string(libPath) + ": ";
}

std::string ortApiVersionError(int code) {
  return "Error setting ORT API base: " + std::to_string(code);
}

std::string modelReadError(std::string_view path) {
  return "Error reading " + std::string(path) + ": ";
}

std::string sessionCreateError(std::string_view path) {
  return "Error creating dynamic session from " + std::string(path) + ": ";
}

std::string shortInputError(std::span<const std::int64_t> shape, std::size_t required,
                            std::size_t provided) {
  // The required count is passed in, not worked out from the shape: for [1 3 224 224] it would be
  // 150528.
  return "The tensor's shape (" + shapeText(shape) + ") requires " + std::to_string(required) +
         " elements, but only " + std::to_string(provided) + " were provided";
}

std::string invalidDimensionError(std::size_t index, std::int64_t value) {
  return "Dimension " + std::to_string(index) + " of the shape has invalid value " +
         std::to_string(value);
}

std::string outputNotFloatError(int elementType, int floatType) {
  // Both types are plain integers, so this code needs no ONNX Runtime header.
  return "The output's element type is " + std::to_string(elementType) + ", not float (" +
         std::to_string(floatType) + ")";
}

// JPEG decoding.

std::string jpegPixelsOverLimit(int width, int height) {
  return "image size " + std::to_string(width) + "x" + std::to_string(height) +
         " exceeds the limit of " + std::to_string(kMaxFramePixels) + " pixels";
}

std::string jpegSideOverLimit(int width, int height, int maxSide) {
  // A narrow frame can pass the pixel limit and still fail here: 60000x10 is only 600000 pixels,
  // but exceeds a maxSide of 50000.
  return "image size " + std::to_string(width) + "x" + std::to_string(height) +
         " exceeds the limit of " + std::to_string(maxSide) + " pixels per side";
}

std::string jpegScansOverLimit() {
  return "number of scans exceeds the limit of " + std::to_string(kMaxJpegScans);
}

std::string jpegMemoryOverLimit(std::uint64_t memory) {
  // Both amounts are printed in plain bytes, so a small excess over the limit stays visible; in
  // whole GiB the two could look equal.
  return "decoder memory " + std::to_string(memory) + " bytes exceeds the limit of " +
         std::to_string(kMaxDecoderMemoryBytes) + " bytes";
}

std::string jpegUndefinedHuffmanTable(std::string_view kind, int slot) {
  return "undefined " + std::string(kind) + " Huffman table " + std::to_string(slot);
}

}  // namespace photo_scorer
