// The service's log lines, error texts and reply bodies that other programs read,
// all in this one place, grouped by the part that writes them: the HTTP layer, the
// service, its options, the scorer, the model and JPEG decoding. The service's
// client (src/client, src/service_client), the benchmarks, users' scripts and the
// black-box tests (tests/blackbox/log_lines.py holds some of the same texts) find
// them by these texts. Every wording here is kept: a change breaks each of those
// readers. The usage text, read as well, is laid out from the option table in
// src/service/options.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace photo_scorer {

// The local date and time before each message, a strftime format that always
// gives kLogTimestampLength characters: "2026/12/15 06:40:30 ".
inline constexpr char kLogTimestampFormat[] = "%Y/%m/%d %H:%M:%S ";
inline constexpr std::size_t kLogTimestampLength = 20;

// The message of a line of the log: the line without its date and time, or the
// whole line when it does not start with them.
std::string_view logMessage(std::string_view line);

// ---- The HTTP layer (src/http) ----

// The details of the refusals the server writes itself, after the status:
// "400 Bad Request: Transfer-Encoding together with Content-Length".
inline constexpr char kBothLengthsDetail[] = "Transfer-Encoding together with Content-Length";
inline constexpr char kTransferEncodingOnHttp10Detail[] =
    "Transfer-Encoding in an HTTP/1.0 request";
inline constexpr char kOtherTransferEncodingDetail[] = "Transfer-Encoding other than chunked";
inline constexpr char kFoldedLineDetail[] = "obsolete line folding in a header";
// "a request body may hold at most 1 GiB" and "the request bodies being read would
// pass 2 GiB together", with the limits of common/limits.h.
std::string bodyTooLargeDetail();
std::string bodyBudgetSpentDetail();

// The replies to a request the server does not hand on: a target it cannot read,
// an Expect other than 100-continue, and a peer too slow to send its request:
// "408 Request Timeout: the request header was not complete within 30 s" and
// "408 Request Timeout: no byte of the request body came for 60 s".
inline constexpr char kBadRequestReply[] = "400 Bad Request";
inline constexpr char kExpectationFailedReply[] = "417 Expectation Failed";
std::string headerTimedOutReply(std::chrono::seconds limit);
std::string bodyTimedOutReply(std::chrono::seconds limit);

// The 403 for a request that comes from a web page or names another host, naming
// the header that gave it away: "403 Forbidden: the Host header names another
// host" or "403 Forbidden: the Origin header shows a request from a web page".
std::string foreignRequestReply(std::string_view header);
// Its log line, which users look for and docs/security.md shows: `http: refused GET "/"
// for its Origin header "https://example.com": only programs on this machine are
// served, not web pages or other hosts`, the target and the value quoted and cut
// short after 200 bytes.
std::string foreignRequestLine(std::string_view method, std::string_view target,
                               std::string_view header, std::string_view value);

// The replies of the router: no route for the path, and a handler that failed.
inline constexpr char kNotFoundReply[] = "404 page not found";
inline constexpr char kInternalErrorReply[] = "500 Internal Server Error";
// The note of a redirect to a cleaned path, for a browser that does not follow it:
// `<a href="/model">Temporary Redirect</a>.` and an empty line.
std::string redirectNote(std::string_view location);
// `http: handler for "/score" failed: std::bad_alloc`, the handler's exception's
// text or kUnknownHandlerFailure for a thrown value that is none.
std::string handlerFailedLine(std::string_view path, std::string_view failure);
inline constexpr char kUnknownHandlerFailure[] = "an exception of unknown type";

// The listener's errors, which end the fatal line of kListenFailed: "listen tcp:
// address 70000: invalid port", and "listen tcp 127.0.0.1:8080: bind: REASON" for
// the call (socket, bind or listen) that failed, without "CALL: " when `call` is
// empty.
std::string invalidPortError(std::int64_t port);
std::string listenError(std::string_view address, std::string_view call, std::string_view reason);
// "accept tcp 127.0.0.1:8080: accept4: REASON", which ends the listener's serving,
// and the line of one that passes by itself: "http: Accept error: ERROR; retrying
// in 5ms" (or "1s").
std::string acceptError(std::string_view address, std::string_view reason);
std::string acceptRetryLine(std::string_view error, std::chrono::milliseconds delay);
// "http: serving at most N connections at once: the limit of open files is M",
// when that limit leaves fewer than kMaxConnections.
std::string connectionCapLine(std::size_t connections, std::uint64_t openFiles);
// The lines of a connection not served: "http: connection refused: already serving
// 1024 connections", the one taken while no descriptor was free, and the start of
// the line of one without a thread to serve it.
std::string connectionRefusedLine(std::size_t connections);
inline constexpr char kNoDescriptorFreeLine[] =
    "http: connection refused: no file descriptor is free";
inline constexpr char kCannotServeConnection[] = "http: cannot serve connection: ";

// ---- The service (src/service, src/main.cpp) ----

// The start of the line that tells the bound address, the only place where a port
// chosen by the system is told.
inline constexpr std::string_view kListeningOn = "listening on ";
// "listening on 127.0.0.1:8080".
std::string listeningLine(std::string_view address);

// The body of "/health", by which clients know the service, and of the 400 of a
// "/score" request that cannot be read.
inline constexpr char kHealthReply[] = "ok";
inline constexpr char kBadScoreRequestReply[] = "bad request";

// The start of the line of a photo that could not be scored.
inline constexpr std::string_view kScoreErrorFor = "score error for ";
// "score error for ID: REASON". REASON is also the photo's "error" in a "/score"
// reply that asks for reasons.
std::string scoreErrorLine(std::string_view id, std::string_view reason);
// The error of a photo whose id passes kMaxPhotoIdBytes: "id too long: N bytes, at
// most 16384". Its line is a score error line that shows only the id's first
// kLoggedIdPrefixBytes (cut back to a whole character) followed by "...".
std::string idTooLongError(std::size_t idBytes);
std::string idTooLongLine(std::string_view id);
// The error of a photo whose score is not finite, which has no JSON form.
inline constexpr char kNonFiniteScore[] = "non-finite score";

// The reason a "/score" reply gives for a photo whose text is not base64. Nothing
// is logged for such a photo: the client offers photos to the cache with a text
// that is not base64 on purpose.
inline constexpr char kPhotoNotBase64[] = "photo bytes are not base64";

// "cache lookup failed for ID: REASON" and "cache store failed for ID: REASON".
std::string cacheLookupFailedLine(std::string_view id, std::string_view reason);
std::string cacheStoreFailedLine(std::string_view id, std::string_view reason);

// The lines of a cache file deleted or replaced while the service runs, PATH being
// the -cache value as given: "cache: PATH was deleted or replaced; opened it again"
// and "cache: PATH was deleted or replaced; cannot open it again: REASON".
std::string cacheReopenedLine(std::string_view path);
std::string cacheReopenFailedLine(std::string_view path, std::string_view reason);

// "score request abandoned after scoring 3 of its 400 photos: the client has
// closed the connection"; `scored` counts the photos handed to the scorer.
std::string scoreRequestAbandonedLine(std::size_t scored, std::size_t photos);

// The fatal lines of start-up: options missing, and the starts of the lines of a
// scorer, a cache and a listener that did not start, each followed by its error.
inline constexpr char kRequiredOptionsMissing[] = "--model, --lib, and --cache are required";
inline constexpr char kScorerInitFailed[] = "scorer init: ";
inline constexpr char kCacheInitFailed[] = "cache init: ";
inline constexpr char kListenFailed[] = "listen: ";

// The start of the two fatal start-up lines of -require-model: "model: does not
// load: REASON" and "model: does not fit: REASON; REASON".
inline constexpr std::string_view kModelFatalStart = "model: ";
std::string modelDoesNotLoadLine(std::string_view reason);
std::string modelDoesNotFitLine(std::span<const std::string> problems);

// ---- The service's options (src/service/options.cpp) ----

// The errors of the command line, each written before the usage text: "bad flag
// syntax: ---x", "flag provided but not defined: -x", `invalid boolean value "x"
// for -require-model: parse error`, "flag needs an argument: -port" and `invalid
// value "x" for flag -port: REASON`. NAME is the option's name without its dashes,
// ARG the argument as given, and the values are quoted.
std::string badFlagSyntaxError(std::string_view arg);
std::string undefinedFlagError(std::string_view name);
std::string invalidBooleanError(std::string_view value, std::string_view name);
std::string flagNeedsArgumentError(std::string_view name);
std::string invalidFlagValueError(std::string_view value, std::string_view name,
                                  std::string_view reason);
// The REASON of a value that is no number's literal (src/wire's parseIntLiteral),
// or a negative time limit, and of one that does not fit.
inline constexpr char kParseError[] = "parse error";
inline constexpr char kValueOutOfRange[] = "value out of range";

// ---- The scorer (src/scorer) ----

// The scorer's error for every photo that no model session will serve: its model
// did not load, or its worker ended. The client tells a service without a model by
// it.
inline constexpr char kScorerUnavailable[] = "scorer unavailable: no model session";
// The start of the line that says why the scorer's model did not load.
inline constexpr char kSessionInitFailed[] = "scorer: session init failed: ";
// The start of the line of a fault that ended the worker, and also the error of the
// job in progress; the fault of a thrown value that is no exception.
inline constexpr char kWorkerPanic[] = "scorer worker panic: ";
inline constexpr char kUnknownWorkerFault[] = "unknown exception";

// The start of the line that tells the model the scorer's worker opened, written
// once after its session opened.
inline constexpr std::string_view kModelLineStart = "model ";

// One tensor of the model line: `input "input" float [1,3,224,224]`, -1 for a
// dimension the model leaves open; `role` is "input" or "output".
std::string modelTensorText(std::string_view role, std::string_view name,
                            std::string_view elementType, std::span<const std::int64_t> shape);
// The tensor part of the model line when the model has no tensor of that name:
// `no input "input"`.
std::string missingModelTensorText(std::string_view role, std::string_view name);

// The model line: "model PATH (sha256 HHHHHHHHHHHHHHHH): INPUT, OUTPUT, 10 ratings,
// fits", or "..., 10 ratings, does not fit: REASON; REASON" when `problems` holds
// any. PATH is the --model value as given, INPUT and OUTPUT the tensor texts above.
std::string modelLine(std::string_view path, std::string_view sha256Prefix,
                      std::string_view input, std::string_view output, std::int64_t ratings,
                      std::span<const std::string> problems);

// ---- The model (src/model) ----
// Its errors are quoted by the scorer's lines and the start-up lines; a text that
// ends in ": " comes before the text of the failure beneath it.

// ONNX Runtime's start: its library loaded, its API found, its environment made.
// "Error loading ONNX shared library "PATH": " and "Error finding OrtGetApiBase
// function in PATH: " come after kOrtPlatformFailed; so do kOrtApiBaseCallFailed
// and "Error setting ORT API base: CODE", CODE being what the runtime's loader
// reports.
inline constexpr char kOrtPlatformFailed[] = "Platform-specific initialization failed: ";
std::string ortLibraryLoadError(std::string_view libPath);
std::string ortApiBaseMissingError(std::string_view libPath);
inline constexpr char kOrtApiBaseCallFailed[] = "Error calling OrtGetApiBase: ";
std::string ortApiVersionError(int code);
inline constexpr char kOrtEnvFailed[] = "Error creating ORT environment: ";
inline constexpr char kOrtMemoryInfoFailed[] = "Error creating ORT memory info: ";

// A model session opened: "Error reading PATH: ", and "Error creating dynamic
// session from PATH: " before kCSessionFailed, which comes before the runtime's
// error or kMissingOnnxData.
std::string modelReadError(std::string_view path);
std::string sessionCreateError(std::string_view path);
inline constexpr char kCSessionFailed[] = "Error creating C session: ";
inline constexpr char kMissingOnnxData[] = "Missing ONNX data";

// A session run. "The tensor's shape ([1 3 224 224]) requires 150528 elements, but
// only N were provided"; then the input tensor, the run and its output.
std::string shortInputError(std::span<const std::int64_t> shape, std::size_t required,
                            std::size_t provided);
inline constexpr char kInputTensorFailed[] = "ORT API error creating tensor: ";
inline constexpr char kSessionRunFailed[] = "Error running network: ";
inline constexpr char kNoOutputTensor[] = "nil output tensor";

// The output tensor read: every error comes after kOutputUnreadable, the shape's
// after kOutputShapeFailed or kInvalidTensorShape.
inline constexpr char kOutputUnreadable[] = "Error creating tensor from ort: ";
inline constexpr char kOutputTypeAndShapeFailed[] = "Error getting type and shape: ";
inline constexpr char kOutputShapeFailed[] = "Error getting shape from TypeAndShapeInfo: ";
inline constexpr char kDimensionCountFailed[] = "Error getting dimension count: ";
inline constexpr char kDimensionsFailed[] = "Error getting shape dimensions: ";
inline constexpr char kElementTypeFailed[] = "Error getting tensor element type: ";
inline constexpr char kMutableDataFailed[] = "Error getting tensor mutable data: ";
inline constexpr char kInvalidTensorShape[] = "Invalid tensor shape: ";
inline constexpr char kShapeWithoutDimensions[] = "The shape has no dimensions";
// "Dimension 1 of the shape has invalid value 0".
std::string invalidDimensionError(std::size_t index, std::int64_t value);
inline constexpr char kShapeSizeOverflows[] = "The shape's flattened size overflows an int64";
// "The output's element type is 11, not float (1)", by ONNX Runtime's numbers.
std::string outputNotFloatError(int elementType, int floatType);

// ---- JPEG decoding (src/jpeg) ----

// The three classes of decoding failures: the input ends before the end-of-image
// marker, outside compressed scan data; malformed data, before a detail; and
// well-formed data using a feature the decoder does not handle, before a detail.
inline constexpr char kUnexpectedEof[] = "unexpected EOF";
inline constexpr char kInvalidJpeg[] = "invalid JPEG format: ";
inline constexpr char kUnsupportedJpeg[] = "unsupported JPEG feature: ";

// The details that the marker walk and the decoder give. The decoding library's own
// messages are details too, as it words them.
inline constexpr char kJpegMissingSoi[] = "missing SOI marker";
inline constexpr char kJpegMissingSof[] = "missing SOF marker";
inline constexpr char kJpegMissingSos[] = "missing SOS marker";
inline constexpr char kJpegMultipleSof[] = "multiple SOF markers";
inline constexpr char kJpegUnknownMarker[] = "unknown marker";
inline constexpr char kJpegShortSegment[] = "short segment length";
inline constexpr char kJpegSofLength[] = "SOF has wrong length";
inline constexpr char kJpegPrecision[] = "precision";
inline constexpr char kJpegComponentCount[] = "number of components";
inline constexpr char kJpegSubsampling[] = "luma/chroma subsampling ratio";
inline constexpr char kJpegUnknownColorModel[] =
    "unknown color model: 4-component JPEG doesn't have Adobe APP14 metadata";
inline constexpr char kJpegShortHuffmanData[] = "short Huffman data";
inline constexpr char kJpegBadHuffmanCode[] = "bad Huffman code";
inline constexpr char kJpegBadRstMarker[] = "bad RST marker";
// "image size 20000x20000 exceeds the limit of 268435456 pixels", and "image size
// 70000x10 exceeds the limit of 65500 pixels per side".
std::string jpegPixelsOverLimit(int width, int height);
std::string jpegSideOverLimit(int width, int height, int maxSide);
// "number of scans exceeds the limit of 100".
std::string jpegScansOverLimit();
// "decoder memory N bytes exceeds the limit of 1073741824 bytes".
std::string jpegMemoryOverLimit(std::uint64_t memory);
// "undefined DC Huffman table 2" (or AC).
std::string jpegUndefinedHuffmanTable(std::string_view kind, int slot);
// The one failure outside the three classes: the decoding library ran out of memory.
inline constexpr char kJpegOutOfMemory[] = "out of memory decoding JPEG";

}  // namespace photo_scorer
