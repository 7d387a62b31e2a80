// The wire codecs of "/score" and "/model", shared by the service, the client, the
// fuzzers and the benchmarks: the wire types, both ends of each route's bodies (the
// service reads requests and writes replies, the client writes requests and reads
// replies), JSON strings and white space, base64 both ways, and integer literals. No
// function keeps any state between calls: any thread may call any of them at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"

namespace photo_scorer {

// The wire types of "/score": what a client posts and what it gets back.

struct PhotoInput {
  std::string ID;
  // The JPEG file in base64. It points into the request body when the JSON string
  // needed no unescaping (the usual case, so the text is never copied), otherwise
  // into the unescaped texts kept by the ScoreRequest.
  std::string_view JPEGB64;
  std::int64_t FileMtime = 0;
};

// The photos of a request, or of the part of it being served.
struct ScoreRequest {
  std::vector<PhotoInput> Photos;
  // Owns the base64 texts that had escapes in the body; a deque keeps them in place.
  std::deque<std::string> unescapedTexts;
};

struct ScoreResult {
  // The photo's id as its request gave it, which the result points into.
  std::string_view ID;
  float Score = 0;
  bool Cached = false;
  // Why the photo failed (its score is then 0); nothing for a photo that did not.
  std::optional<std::string> FailureReason = std::nullopt;
};

struct ScoreResponse {
  std::vector<ScoreResult> Results;
};

// The readable bytes that must follow a body: the parser's vector code reads up to
// this far past the end of its input. The HTTP server pads bodies with it.
extern const std::size_t kScoreBodyPadding;

// Reads the photos of a "/score" body in their order, a part at a time, so that
// what serving a request holds at once depends on the size of a part, never on how
// many photos the body lists. One reader belongs to one thread.
class ScoreRequestReader {
 public:
  // Reads the first JSON value of `body` as a "/score" request, checking all of it,
  // every photo included, while keeping nothing of any photo. The bytes of `body`
  // must be followed by at least kScoreBodyPadding readable bytes, and must
  // outlive the reader and every part it reads, whose base64 texts may point into
  // them.
  static Result<ScoreRequestReader> open(std::string_view body);

  ~ScoreRequestReader();
  ScoreRequestReader(ScoreRequestReader&&) noexcept;
  ScoreRequestReader& operator=(ScoreRequestReader&&) noexcept;

  std::uint64_t photoCount() const;
  // Whether every photo has been read.
  bool atEnd() const;
  // Replaces the photos of `part` with the next ones, at most `maxPhotos` of them;
  // fewer only when the last photo has been read. Fails only where the body has
  // changed since it was checked.
  Status readPart(ScoreRequest& part, std::size_t maxPhotos);

 private:
  struct Impl;
  explicit ScoreRequestReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether a reply tells why each failed photo failed.
enum class FailureReasons {
  // No "error" at all: the reply form of a request that does not ask for reasons.
  kLeftOut,
  // "error":"TEXT" after "cached" in each result that holds a FailureReason.
  kWritten,
};

// Writes a "/score" reply body, compact JSON followed by one line feed, a result
// at a time, handing its bytes in order to a sink in pieces of about
// kReplyBodyPieceBytes. A long text is written in pieces too, so that no result,
// however long its id, is ever held whole in its written form. Every score must be
// finite. One encoder belongs to one thread.
class ScoreReplyEncoder {
 public:
  static constexpr std::size_t kReplyBodyPieceBytes = 64 * 1024;
  using Sink = std::function<void(std::string_view bytes)>;

  ScoreReplyEncoder(FailureReasons reasons, Sink sink);
  // Writes the next result.
  void add(const ScoreResult& result);
  // Ends the body and hands over everything still held. Called once, last.
  void finish();

 private:
  void appendString(std::string_view text);
  void handOverWhenFull();

  FailureReasons reasons_;
  Sink sink_;
  std::string held_;
  bool first_ = true;
};

// The client's end of "/score": writing a request body and reading its reply.

// The service's routes, as the service serves them and its clients ask for them.
inline constexpr char kHealthRoute[] = "/health";
inline constexpr char kScoreRoute[] = "/score";
inline constexpr char kModelRoute[] = "/model";
inline constexpr char kShutdownRoute[] = "/shutdown";

// The target of every score request. It asks for the reason of each photo the
// service fails; a service that predates reasons routes by the path alone, ignores
// the query and gives none.
inline constexpr char kScoreTarget[] = "/score?reasons=1";
static_assert(std::string_view(kScoreTarget).starts_with(kScoreRoute));

// Gives a photo's next bytes into `buffer`: how many, 0 at the end.
using PhotoPieceReader = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

// Writes a request body one photo at a time, encoding each photo's bytes straight
// into the body, a piece at a time, so that neither the whole photo nor a second copy
// of the base64 text is held. One writer belongs to one thread.
class ScoreRequestWriter {
 public:
  ScoreRequestWriter();
  // Adds a photo whose bytes come from `read`. Fails with read's error, leaving the
  // body as it was, when `read` fails.
  Status addPhoto(std::string_view id, std::int64_t fileMtime, const PhotoPieceReader& read);
  // Adds a photo whose base64 text is at hand; it goes between the quotation marks
  // as it is, so it must be base64 or text already escaped for a JSON string.
  void addEncodedPhoto(std::string_view id, std::int64_t fileMtime, std::string_view jpegB64);
  // A photo that the service answers from its cache when it has a score for this id
  // and time, and otherwise skips: its text is not base64, so the service neither
  // decodes nor scores it and answers a score of 0, not cached (with the reason
  // kPhotoNotBase64), without logging anything.
  void addCacheProbe(std::string_view id, std::int64_t fileMtime);
  std::size_t photoCount() const { return count_; }
  // The size of the finished body were a photo of `jpegBytes` bytes, or a cache
  // probe, added now.
  std::uint64_t sizeWithPhoto(std::string_view id, std::int64_t fileMtime,
                              std::uint64_t jpegBytes) const;
  std::uint64_t sizeWithCacheProbe(std::string_view id, std::int64_t fileMtime) const;
  // Makes room for a body of `bodyBytes` at once, rather than growing it piece by piece.
  void reserve(std::uint64_t bodyBytes);
  // Hands the body written so far to `send` and goes on after it, keeping the room
  // it had, so that a body sent as it is written is never held whole.
  void handOverWritten(const std::function<void(std::string_view bytes)>& send);
  // The rest of the body, finished; the writer is spent afterwards.
  std::string finish();

 private:
  // The text of one photo before its base64 bytes.
  static std::string photoStart(std::string_view id, std::int64_t fileMtime);
  // The finished body's size with one more photo whose text is `start`, `encodedBytes`
  // of base64 and the closing quote and brace.
  std::uint64_t sizeWith(const std::string& start, std::uint64_t encodedBytes) const;
  void openPhoto(std::string_view id, std::int64_t fileMtime);
  std::string body_;
  // The bytes of the body handed over by handOverWritten.
  std::uint64_t handedOver_ = 0;
  std::size_t count_ = 0;
};

// A result of a "/score" reply as the client reads it.
struct RemoteScore {
  std::string id;
  float score = 0;
  bool cached = false;
  // Why the service failed the photo, when its reply says; empty otherwise.
  std::string error;
};

// Reads a "/score" reply body, which must hold exactly `expectedCount` results.
Result<std::vector<RemoteScore>> readScoreReply(std::string_view body, std::size_t expectedCount);

// "/model": what a service found of its model, written by the service and read by
// the client.

// An input or output tensor of the model.
struct ModelTensor {
  std::string name;
  // "float", "uint8", ...; "not a tensor" for a sequence or a map.
  std::string type;
  // -1 for a dimension the model leaves open.
  std::vector<std::int64_t> shape;
};

// Every field has an initialiser, so that a reply may be written naming only the
// fields it sets.
struct ModelReply {
  // The model file as the service was given it.
  std::string path{};
  // The first 16 lowercase hex digits of the SHA-256 of the model file's bytes;
  // empty when the file could not be read, or the reply does not say.
  std::string sha256Prefix{};
  // Whether the model's session opened, and whether the model fits the service.
  bool loaded = false;
  bool fits = false;
  // Why it did not load, or why it does not fit; empty when it fits.
  std::vector<std::string> problems{};
  // The tensors the service feeds and reads; nothing when the model has none of
  // that name.
  std::optional<ModelTensor> input{};
  std::optional<ModelTensor> output{};
  // The number of ratings the model gives; 0 when unknown.
  std::int64_t ratings = 0;
  // Whether the service turns each photo upright by its EXIF orientation.
  bool orientation = false;
};

// The body of "/model": compact JSON and a line feed, {"path", "sha256", "loaded",
// "fits", "problems", "input", "output", "ratings", "orientation"}; "input" and
// "output" are {"name", "type", "shape"}, or null for a tensor the reply has not.
std::string writeModelReply(const ModelReply& model);

// Reads a "/model" reply body: a JSON object with at least "path", "loaded",
// "fits", "problems" and "orientation", and maybe "sha256". The other fields are
// left alone, unread (and so empty in what is read), so that they never make a
// reply unreadable.
Result<ModelReply> readModelReply(std::string_view body);

// How a JSON string is escaped. Both escapings write quotes, backslashes, line
// feed, carriage return and tab as a backslash and one character, and the other
// control characters as "\u00NN"; every other byte or character stands for
// itself unless said below.
enum class JsonEscaping {
  // The service's reply, which may be embedded in HTML or JavaScript: also
  // backspace and form feed as "\b" and "\f"; "<", ">" and "&" as "\u003c",
  // "\u003e" and "\u0026"; U+2028 and U+2029 as "\u2028" and "\u2029"; and each
  // byte that is not UTF-8 as "\ufffd".
  kHtmlSafe,
  // The client's texts: each byte that is not UTF-8 becomes U+FFFD itself, the
  // same replacement the service makes when it reads it.
  kMinimal,
};

// Appends `text` as a quoted JSON string escaped by `escaping`; the result is
// always UTF-8.
void appendJsonString(std::string& out, std::string_view text, JsonEscaping escaping);
// The same without the quotation marks: the text of a string that may be written
// in pieces, each cut where jsonStringCut allows.
void appendJsonStringText(std::string& out, std::string_view text, JsonEscaping escaping);
// The first position at or after `pos` where `text` may be cut so that its two
// pieces, escaped apart, give what it gives whole: no UTF-8 sequence runs across it.
std::size_t jsonStringCut(std::string_view text, std::size_t pos);

// The white space of JSON: space, tab, line feed and carriage return, and nothing
// else (no form feed, no vertical tab, nothing outside ASCII).
constexpr bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `text` without the JSON white space at its end. A parser's raw token of a
// number or a string runs on to the next structural character, spaces included.
constexpr std::string_view trimJsonSpaceAtEnd(std::string_view text) {
  while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Decodes the base64 text of a photo: standard alphabet with padding, carriage
// returns and line feeds skipped, non-zero leftover bits in the last group
// accepted. Nothing when the text is not valid base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

// Appends the base64 encoding of `bytes`: standard alphabet, with padding.
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);

// Reads a signed 64-bit integer literal as users write it on the command line:
// decimal, "0x"/"0X" hexadecimal, "0o"/"0O" or a bare leading "0" for octal,
// "0b"/"0B" binary, an optional sign, and underscores between digits. The value,
// or the error kParseError (not a literal) or kValueOutOfRange, which end the
// option error line of "--port".
Result<std::int64_t> parseIntLiteral(std::string_view text);

}  // namespace photo_scorer
