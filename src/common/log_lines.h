// The log lines and error texts that other programs read. The service writes them;
// its client (src/client), the benchmarks and the black-box tests
// (tests/blackbox/log_lines.py holds the same texts) find them by these texts. Every wording here is kept: a
// change breaks each of those readers.
#pragma once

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

// The start of the line that tells the bound address, the only place where a port
// chosen by the system is told.
inline constexpr std::string_view kListeningOn = "listening on ";
// The start of the line of a photo that could not be scored.
inline constexpr std::string_view kScoreErrorFor = "score error for ";

// The reason a "/score" reply gives for a photo whose text is not base64. Nothing
// is logged for such a photo: the client offers photos to the cache with a text
// that is not base64 on purpose.
inline constexpr char kPhotoNotBase64[] = "photo bytes are not base64";

// The scorer's error for every photo that no model session will serve: its model
// did not load, or its worker ended. The client tells a service without a model by
// it.
inline constexpr char kScorerUnavailable[] = "scorer unavailable: no model session";
// The start of the line that says why the scorer's model did not load.
inline constexpr char kSessionInitFailed[] = "scorer: session init failed: ";

// The start of the line that tells the model the scorer's worker opened, written
// once after its session opened, and of the two fatal start-up lines of
// -require-model.
inline constexpr std::string_view kModelLineStart = "model ";
inline constexpr std::string_view kModelFatalStart = "model: ";

// "listening on 127.0.0.1:8080".
std::string listeningLine(std::string_view address);

// "score error for ID: REASON". REASON is also the photo's "error" in a "/score"
// reply that asks for reasons.
std::string scoreErrorLine(std::string_view id, std::string_view reason);
// The error of a photo whose id passes kMaxPhotoIdBytes: "id too long: N bytes, at
// most 16384". Its line is a score error line that shows only the id's first
// kLoggedIdPrefixBytes (cut back to a whole character) followed by "...".
std::string idTooLongError(std::size_t idBytes);
std::string idTooLongLine(std::string_view id);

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
std::string modelLine(std::string_view path, std::string_view sha256, std::string_view input,
                      std::string_view output, std::int64_t ratings,
                      std::span<const std::string> problems);

// The fatal start-up lines of -require-model: "model: does not load: REASON" and
// "model: does not fit: REASON; REASON".
std::string modelDoesNotLoadLine(std::string_view reason);
std::string modelDoesNotFitLine(std::span<const std::string> problems);

// The message of a line of the log: the line without its date and time, or the
// whole line when it does not start with them.
std::string_view logMessage(std::string_view line);

}  // namespace photo_scorer
