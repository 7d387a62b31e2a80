/*
 * Tests ScoreRequestReader on whole request bodies: which ones it accepts, what photos they give
 * and where the decoded texts live. Two tables of named bodies drive the parameterised tests, one
 * comparing the photos read, the other expecting a failure at whatever stage it comes. The single
 * tests cover text ownership, decoding at shifting offsets and very deep nesting. Each body is put
 * in a Body, which adds the padding, and read by the local readScoreRequest, which joins the
 * reader's parts into one request. Unescaped base64 texts in that request still point into the
 * buffer, so the Body must outlive it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

using Photo = std::tuple<std::string, std::string, std::int64_t>;  // id, base64, file time

// A body in a buffer with the padding readScoreRequest needs. Whatever garbage
// lies in the padding must not matter.
class Body {
 public:
  // The byte 0xFF occurs nowhere in UTF-8 and is no JSON token, so a read that strayed into the
  // padding and used what it found would tend to change the result of a test.
  explicit Body(std::string_view text) : buffer_(text) {
    buffer_.append(kScoreBodyPadding, '\xff');
  }
  // Leaves the padding out of the size, though it stays readable right behind the view. The view
  // points into `buffer_`, so it must not be taken from a temporary Body and kept.
  std::string_view view() const {
    return std::string_view(buffer_).substr(0, buffer_.size() - kScoreBodyPadding);
  }

 private:
  // The body followed directly by its padding, so its size is kScoreBodyPadding more than the
  // body's.
  std::string buffer_;
};

// Reads the whole request in parts of `partSize` photos, as the service does.
Result<ScoreRequest> readScoreRequest(std::string_view body, std::size_t partSize = 2) {
  // With the default part size of 2, a body of three photos takes two calls of readPart, so the
  // place reached in each "photos" array has to last from one call to the next.
  Result<ScoreRequestReader> reader = ScoreRequestReader::open(body);
  if (!reader) return std::unexpected(reader.error());
  ScoreRequest whole;
  ScoreRequest part;
  // For null, `{}` or an empty "photos" array the count is 0, the reader is at its end at once,
  // and the request stays empty without any part being read.
  while (!reader->atEnd()) {
    // The same `part` is filled again each time. readPart first clears its photos and its
    // unescaped texts, so whatever is to outlast this round must be taken out of it below.
    Status read = reader->readPart(part, partSize);
    if (!read) return std::unexpected(read.error());
    // An empty part would mean that the reader made no progress, and this loop would then never
    // end.
    if (part.Photos.empty()) return fail("a part without photos before the end");
    for (PhotoInput& photo : part.Photos) {
      // A text the part keeps is kept by the whole request instead.
      for (const std::string& text : part.unescapedTexts) {
        // Comparing addresses, not contents, tells whether the photo's text lives in this part or
        // in the body. Two photos may well have equal texts in different places.
        if (photo.JPEGB64.data() == text.data()) {
          // The photo is pointed at the copy before the next readPart destroys the original. The
          // texts are in a deque, where adding one at the back leaves the earlier ones in place,
          // so views set in earlier rounds stay valid, even those of short strings stored inside
          // the string object itself.
          photo.JPEGB64 = whole.unescapedTexts.emplace_back(text);
          break;
        }
      }
      // Moved only after its text has been pointed elsewhere where needed; the part's leftover
      // photo is cleared by the next readPart.
      whole.Photos.push_back(std::move(photo));
    }
  }
  // The count is known from open, before any photo is handed out, so it is checked here against
  // the photos that really came.
  if (whole.Photos.size() != reader->photoCount()) return fail("photos miscounted");
  return whole;
}

// Copies each photo into a tuple that owns its texts, which gives the tests equality and readable
// failure output for a whole list at once.
std::vector<Photo> photosOf(const ScoreRequest& request) {
  std::vector<Photo> photos;
  for (const PhotoInput& photo : request.Photos) {
    photos.emplace_back(photo.ID, std::string(photo.JPEGB64), photo.FileMtime);
  }
  return photos;
}

// A body that must be read in full, with the photos expected from it in order.
struct AcceptedCase {
  // Becomes the last part of the test's name, so it must be unique within the table and hold
  // nothing but letters, digits and underscores, as GoogleTest demands.
  std::string name;
  std::string body;
  // The photos after all "photos" arrays of the body have been merged, not those of any single
  // array.
  std::vector<Photo> photos;
};

class AcceptedBodyTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedBodyTest, ReadsThePhotos) {
  const Body body(GetParam().body);
  const Result<ScoreRequest> request = readScoreRequest(body.view());
  // Must be an ASSERT: the next line dereferences the result, which holds no request after a
  // failure.
  ASSERT_TRUE(request.has_value()) << request.error().message();
  EXPECT_EQ(photosOf(*request), GetParam().photos);
}

// What an element gives when it is null, is empty or has no key that matches a field.
const Photo kZeroPhoto{"", "", 0};

INSTANTIATE_TEST_SUITE_P(
    Bodies, AcceptedBodyTest,
    testing::Values(
        AcceptedCase{"EmptyObject", "{}", {}}, AcceptedCase{"Null", "null", {}},
        AcceptedCase{"NullInWhiteSpace", " \t\r\nnull\n", {}},
        AcceptedCase{"NullPhotos", R"({"photos":null})", {}},
        AcceptedCase{"NoPhotos", R"({"photos":[]})", {}},
        AcceptedCase{"NullPhoto", R"({"photos":[null]})", {kZeroPhoto}},
        AcceptedCase{"EmptyPhoto", R"({"photos":[{}]})", {kZeroPhoto}},
        AcceptedCase{"NullFields",
                     R"({"photos":[{"id":null,"jpeg_b64":null,"file_mtime":null}]})",
                     {kZeroPhoto}},
        AcceptedCase{"OnePhoto",
                     R"( { "photos" : [ { "id" : "a.jpg" , "jpeg_b64" : "QUJD" ,
                         "file_mtime" : 1700000000 } ] } )",
                     {{"a.jpg", "QUJD", 1700000000}}},
        AcceptedCase{"TwoPhotos",
                     R"({"photos":[{"id":"a","file_mtime":-5},{"id":"b"}]})",
                     {{"a", "", -5}, {"b", "", 0}}},
        AcceptedCase{"UnknownKeysIgnored",
                     R"({"x":{"y":[1,-2.5e3,true,false,null,{"z":"\u00e9\ud800"}]},)"
                     R"("photos":[{"id":"a","size":[[],{}],"jpeg_b64":"QQ=="}],"more":"x"})",
                     {{"a", "QQ==", 0}}},
        AcceptedCase{"IgnoredValuesWithSpacesAndBracketsInStrings",
                     " { \"x\" :\t[ { \"a\" : \"]}\\\"[{\\\\\" , \"b\" : [ ] } ,\r\n{ } , \"\" ] , "
                     "\"photos\" : [ { \"id\" : \"a\" } ] } ",
                     {{"a", "", 0}}},
        // Numbers no field wants may lie beyond what any number type holds.
        AcceptedCase{"HugeNumbersIgnored",
                     R"({"x":[1e999,-1e999,1e-999,123456789012345678901234567890],)"
                     R"("photos":[{"id":"a","size":18446744073709551616}]})",
                     {{"a", "", 0}}},
        // Keys match without regard to case, under Unicode simple case folding.
        AcceptedCase{"UpperCaseKeys",
                     R"({"PHOTOS":[{"ID":"a","JPEG_B64":"QQ==","FILE_MTIME":7}]})",
                     {{"a", "QQ==", 7}}},
        AcceptedCase{"MixedCaseKeys", R"({"Photos":[{"Id":"a","File_Mtime":1}]})", {{"a", "", 1}}},
        AcceptedCase{"EscapedKeys", R"({"photo\u0073":[{"\u0069d":"a"}]})", {{"a", "", 0}}},
        AcceptedCase{"LongSFoldsWithS", "{\"photo\u017f\":[{\"id\":\"a\"}]}", {{"a", "", 0}}},
        AcceptedCase{"EscapedLongS", R"({"PHOTO\u017F":[{"id":"a"}]})", {{"a", "", 0}}},
        AcceptedCase{"DottedCapitalIIsNoI", "{\"photos\":[{\"\u0130d\":\"a\"}]}", {kZeroPhoto}},
        AcceptedCase{"DotlessIIsNoI", "{\"photos\":[{\"\u0131d\":\"a\"}]}", {kZeroPhoto}},
        AcceptedCase{"NearMissKeysIgnored",
                     R"({"photo":[{"id":"a"}],"photos ":[{"id":"b"}],"photos":[{"idd":"c"}]})",
                     {kZeroPhoto}},
        // A key given twice is decoded over its earlier value.
        AcceptedCase{"LaterFieldWins", R"({"photos":[{"id":"a","ID":"b"}]})", {{"b", "", 0}}},
        AcceptedCase{"LaterNullKeepsFields",
                     R"({"photos":[{"id":"a","id":null,"jpeg_b64":"QQ==","jpeg_b64":null,)"
                     R"("file_mtime":3,"file_mtime":null}]})",
                     {{"a", "QQ==", 3}}},
        AcceptedCase{"LaterPhotosMergeIntoEarlier",
                     R"({"photos":[{"id":"a","file_mtime":5}],"photos":[{"id":"b"}]})",
                     {{"b", "", 5}}},
        AcceptedCase{"LaterShorterPhotosTruncate",
                     R"({"photos":[{"id":"a"},{"id":"b"}],"photos":[null]})",
                     {{"a", "", 0}}},
        AcceptedCase{"LaterLongerPhotosAddZeroPhotos",
                     R"({"photos":[{"id":"a"}],"photos":[null,null]})",
                     {{"a", "", 0}, kZeroPhoto}},
        AcceptedCase{"ShorterPhotosBetweenLongerOnes",
                     R"({"photos":[{"id":"a","file_mtime":1},{"id":"b","file_mtime":2},{"id":"c"}],)"
                     R"("photos":[{"jpeg_b64":"QQ=="}],"photos":[{"file_mtime":9},{"id":"e"},{}]})",
                     {{"a", "QQ==", 9}, {"e", "", 0}, kZeroPhoto}},
        AcceptedCase{"LaterNullPhotosEmpty", R"({"photos":[{"id":"a"}],"photos":null})", {}},
        AcceptedCase{"PhotosAfterNullStartAfresh",
                     R"({"photos":[{"id":"a"}],"photos":null,"photos":[{"file_mtime":1}]})",
                     {{"", "", 1}}},
        AcceptedCase{"PhotosAfterEmptyStartAfresh",
                     R"({"photos":[{"id":"a"},{"id":"b"}],"photos":[],"photos":[null,null]})",
                     {kZeroPhoto, kZeroPhoto}},
        // Only the first value counts; nothing after it is looked at.
        AcceptedCase{"SecondValueIgnored",
                     R"({"photos":[{"id":"a"}]} {"photos":[{"id":"b"}]})",
                     {{"a", "", 0}}},
        AcceptedCase{"GarbageAfterObject", "{}garbage]}", {}},
        AcceptedCase{"MalformedUtf8AfterObject", "{}\xff\xfe\xc0", {}},
        AcceptedCase{"UnterminatedStringAfterObject", "{} \"never ends", {}},
        AcceptedCase{"ControlCharacterAfterObject", "{}\"\x01\"", {}},
        AcceptedCase{"GarbageAfterNull", "nullx\xff", {}},
        // Strings: escapes, surrogates and malformed UTF-8.
        AcceptedCase{"SimpleEscapes",
                     R"({"photos":[{"id":"q\"b\\s\/b\bf\fn\nr\rt\t"}]})",
                     {{"q\"b\\s/b\bf\fn\nr\rt\t", "", 0}}},
        AcceptedCase{"UnicodeEscapes",
                     R"({"photos":[{"id":"\u00e9\u20AC\ud83d\ude00\u0000"}]})",
                     {{std::string("\u00e9\u20ac\U0001F600\0", 10), "", 0}}},
        AcceptedCase{"LoneSurrogates",
                     R"({"photos":[{"id":"\ud800|\udc00|\ud800\u0041|\udbff\ud800\udc00"}]})",
                     {{"\ufffd|\ufffd|\ufffdA|\ufffd\U00010000", "", 0}}},
        AcceptedCase{"RawUtf8Kept",
                     "{\"photos\":[{\"id\":\"caf\u00e9 \u20ac \U0001F600\"}]}",
                     {{"caf\u00e9 \u20ac \U0001F600", "", 0}}},
        AcceptedCase{"StrayByteReplaced",
                     "{\"photos\":[{\"id\":\"a\xff"
                     "b\x80\"}]}",
                     {{"a\ufffdb\ufffd", "", 0}}},
        AcceptedCase{"OverlongEncodingReplacedPerByte",
                     "{\"photos\":[{\"id\":\"\xc0\xaf\"}]}",
                     {{"\ufffd\ufffd", "", 0}}},
        AcceptedCase{"EncodedSurrogateReplacedPerByte",
                     "{\"photos\":[{\"id\":\"\xed\xa0\x80\"}]}",
                     {{"\ufffd\ufffd\ufffd", "", 0}}},
        AcceptedCase{"TruncatedSequenceReplacedPerByte",
                     "{\"photos\":[{\"id\":\"\xe2\x82x\"}]}",
                     {{"\ufffd\ufffdx", "", 0}}},
        AcceptedCase{
            "MalformedUtf8InBase64AndIgnoredValues",
            "{\"k\xff\":\"\xfe\",\"photos\":[{\"jpeg_b64\":\"QQ\xf5==\",\"id\":\"\xf8\"}]}",
            {{"\ufffd", "QQ\ufffd==", 0}}},
        AcceptedCase{
            "EscapedBase64", R"({"photos":[{"jpeg_b64":"\/9j\/4A=="}]})", {{"", "/9j/4A==", 0}}},
        // File times: integer literals over the whole signed 64-bit range.
        AcceptedCase{"LargestFileTime",
                     R"({"photos":[{"file_mtime":9223372036854775807}]})",
                     {{"", "", 9223372036854775807}}},
        AcceptedCase{"SmallestFileTime",
                     R"({"photos":[{"file_mtime":-9223372036854775808}]})",
                     {{"", "", INT64_MIN}}},
        AcceptedCase{"NegativeZeroFileTime", R"({"photos":[{"file_mtime":-0}]})", {kZeroPhoto}}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

// A body that must fail. No message is listed, so a case does not show which check turned it down.
struct RejectedCase {
  std::string name;
  std::string body;
};

class RejectedBodyTest : public testing::TestWithParam<RejectedCase> {};

// A failure counts whether open or a later readPart reports it. Since open already reads every
// element of each "photos" array, errors in them come up before the first photo is handed out.
TEST_P(RejectedBodyTest, Fails) {
  const Body body(GetParam().body);
  EXPECT_FALSE(readScoreRequest(body.view()).has_value());
}

// Several bodies pass the bracket count and fail only later. MismatchedBrackets goes through
// depths 1, 2, 3, 2, 1, 0 and so has an end, but the array then meets a brace where a comma or a
// closing bracket is due. IgnoredUnclosedDeepArray fails in the count itself: 100001 brackets open
// and one closes. FileTimeAboveRange and FileTimeBelowRange lie just one beyond the signed 64-bit
// limits, the neighbours of the two accepted extremes.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RejectedBodyTest,
    testing::Values(
        RejectedCase{"Empty", ""}, RejectedCase{"WhiteSpaceOnly", " \r\n\t"},
        RejectedCase{"Array", "[]"}, RejectedCase{"ArrayOfObject", R"([{"photos":[]}])"},
        RejectedCase{"String", R"("photos")"}, RejectedCase{"Number", "1"},
        RejectedCase{"Boolean", "true"}, RejectedCase{"TruncatedNull", "nul"},
        RejectedCase{"ByteOrderMark", "\xef\xbb\xbf{}"},
        RejectedCase{"UnclosedObject", R"({"photos":[{"id":"a"}])"},
        RejectedCase{"UnterminatedString", R"({"photos":[{"id":"a)"},
        RejectedCase{"MismatchedBrackets", R"({"photos":[{"id":"a"}}])"},
        RejectedCase{"ClosedByBracket", R"({"a":1])"}, RejectedCase{"TrailingComma", R"({"a":1,})"},
        RejectedCase{"TrailingCommaInArray", R"({"a":[1,]})"},
        RejectedCase{"MissingColon", R"({"a" 1})"},
        RejectedCase{"MissingComma", R"({"a":1 "b":2})"}, RejectedCase{"UnquotedKey", R"({a:1})"},
        RejectedCase{"SingleQuotes", R"({'a':1})"}, RejectedCase{"BadLiteral", R"({"a":tru})"},
        RejectedCase{"LongLiteral", R"({"a":nulll})"}, RejectedCase{"LeadingZero", R"({"a":01})"},
        RejectedCase{"BareMinus", R"({"a":-})"}, RejectedCase{"LeadingPlus", R"({"a":+1})"},
        RejectedCase{"BareFraction", R"({"a":1.})"}, RejectedCase{"BareExponent", R"({"a":1e})"},
        RejectedCase{"SignOnlyExponent", R"({"a":1e+})"},
        RejectedCase{"TwoFractions", R"({"a":1.5.5})"},
        RejectedCase{"NegativeInfinity", R"({"a":-Infinity})"},
        RejectedCase{"FractionWithoutInteger", R"({"a":-.5})"},
        RejectedCase{"BadEscape", R"({"a":"\x"})"},
        RejectedCase{"ShortUnicodeEscape", R"({"a":"\u12"})"},
        RejectedCase{"NonHexUnicodeEscape", R"({"a":"\uZZZZ"})"},
        RejectedCase{"BadEscapeInKey", R"({"\q":1})"},
        RejectedCase{"ControlCharacterInId", "{\"photos\":[{\"id\":\"a\x01\"}]}"},
        RejectedCase{"TabInIgnoredString", "{\"x\":\"a\tb\"}"},
        RejectedCase{"ControlCharacterInKey", "{\"a\x1f\":1}"},
        RejectedCase{"MalformedUtf8OutsideStrings", "{\xff}"},
        // Values no field wants are held to the grammar at every depth.
        RejectedCase{"IgnoredMismatchedBrackets", R"({"x":[{"a":1]}],"photos":[]})"},
        RejectedCase{"IgnoredMissingColon", R"({"x":{"a" 1},"photos":[]})"},
        RejectedCase{"IgnoredNumberKey", R"({"x":{1:2},"photos":[]})"},
        RejectedCase{"IgnoredMissingComma", R"({"x":[1 2],"photos":[]})"},
        RejectedCase{"IgnoredTrailingComma", R"({"x":{"a":1,},"photos":[]})"},
        RejectedCase{"IgnoredLeadingComma", R"({"x":[,1],"photos":[]})"},
        RejectedCase{"IgnoredMissingValue", R"({"x":{"a":},"photos":[]})"},
        RejectedCase{"IgnoredBadLiteral", R"({"x":[[tru]],"photos":[]})"},
        RejectedCase{"IgnoredUnclosedDeepArray", "{\"x\":" + std::string(100000, '[') + "}"},
        // Types that do not fit the fields.
        RejectedCase{"PhotosObject", R"({"photos":{}})"},
        RejectedCase{"PhotosString", R"({"photos":"a"})"},
        RejectedCase{"PhotosNumber", R"({"Photos":1})"},
        RejectedCase{"PhotoNumber", R"({"photos":[1]})"},
        RejectedCase{"PhotoString", R"({"photos":["a"]})"},
        RejectedCase{"PhotoArray", R"({"photos":[[]]})"},
        RejectedCase{"PhotoBoolean", R"({"photos":[{},true]})"},
        RejectedCase{"IdNumber", R"({"photos":[{"id":1}]})"},
        RejectedCase{"IdBoolean", R"({"photos":[{"ID":false}]})"},
        RejectedCase{"IdObject", R"({"photos":[{"id":{}}]})"},
        RejectedCase{"Base64Array", R"({"photos":[{"jpeg_b64":[]}]})"},
        RejectedCase{"FileTimeFraction", R"({"photos":[{"file_mtime":1.0}]})"},
        RejectedCase{"FileTimeExponent", R"({"photos":[{"file_mtime":1e3}]})"},
        RejectedCase{"FileTimeCapitalExponent", R"({"photos":[{"file_mtime":1E3}]})"},
        RejectedCase{"FileTimeBoolean", R"({"photos":[{"file_mtime":true}]})"},
        RejectedCase{"FileTimeQuoted", R"({"photos":[{"file_mtime":"5"}]})"},
        RejectedCase{"FileTimeAboveRange", R"({"photos":[{"file_mtime":9223372036854775808}]})"},
        RejectedCase{"FileTimeBelowRange", R"({"photos":[{"file_mtime":-9223372036854775809}]})"},
        RejectedCase{"FileTimeFarOutOfRange",
                     R"({"photos":[{"file_mtime":123456789012345678901234}]})"},
        RejectedCase{"TypeErrorAfterGoodPhotos", R"({"photos":[{"id":"a"}],"photos":[{"id":2}]})"}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

// The first text has no escape and must be a view into the body, not a copy; the second must be
// decoded, from six bytes to the four of `/9j/`, and so needs storage of its own.
TEST(ReadScoreRequest, Base64TextStaysInTheBody) {
  const Body body(R"({"photos":[{"jpeg_b64":"QUJD"},{"jpeg_b64":"\/9j\/"}]})");
  const Result<ScoreRequest> request = readScoreRequest(body.view());
  ASSERT_TRUE(request.has_value());
  const std::string_view plain = request->Photos[0].JPEGB64;
  // Both ends are checked against the view without its padding, so the text has to lie wholly
  // within the body.
  EXPECT_GE(plain.data(), body.view().data());
  EXPECT_LE(plain.data() + plain.size(), body.view().data() + body.view().size());
  // An escaped text is kept by the request instead.
  ASSERT_EQ(request->unescapedTexts.size(), 1u);
  // Equal addresses also show that the view outlived both the part it came from and the return of
  // the request by value.
  EXPECT_EQ(request->Photos[1].JPEGB64.data(), request->unescapedTexts.front().data());
}

// Plain text is passed over eight bytes at a time in plainRunEnd, so an escape or a malformed byte
// could be missed at some positions only. Shifting the escape through offsets 0 to 19 puts it at
// each place within a word, and beyond two full words.
TEST(ReadScoreRequest, DecodesEscapesAndMalformedBytesAtEveryOffsetOfLongStrings) {
  for (std::size_t offset = 0; offset < 20; ++offset) {
    const std::string before(offset, 'x');
    // Runs through lengths 0 to 8, so that the text behind the malformed byte ends at varying
    // distances from a word's end.
    const std::string after(offset % 9, 'z');
    // The 17 bytes between the escape and the malformed byte are two full words and one byte more.
    // For plainRunEnd, `after` then decides what finds the malformed byte: from length 2 on, at
    // least eight bytes are left and the word test stops there; below that, the byte loop does.
    const Body body("{\"photos\":[{\"id\":\"" + before + "\\n" + std::string(17, 'y') + "\xff" +
                    after + "\u00e9" + after + "\"}]}");
    const Result<ScoreRequest> request = readScoreRequest(body.view());
    ASSERT_TRUE(request.has_value()) << request.error().message();
    // Just the stray 0xFF turns into U+FFFD; the well-formed two-byte character between the two
    // tails must come through unchanged.
    EXPECT_EQ(request->Photos.at(0).ID,
              before + "\n" + std::string(17, 'y') + "\ufffd" + after + "\u00e9" + after)
        << "offset " << offset;
  }
}

// Ignored values are still checked against the grammar, and that check must cope with any depth.
TEST(ReadScoreRequest, AcceptsAnyDepthOfNestingInIgnoredValues) {
  // Deep enough that a function calling itself once per bracket would be likely to run out of
  // stack.
  constexpr int kDepth = 200000;
  // The brackets balance, and "photos" comes after them, so the photo is found only if the walk
  // leaves the deep value at exactly the right byte.
  const Body body("{\"deep\":" + std::string(kDepth, '[') + std::string(kDepth, ']') +
                  ",\"photos\":[{\"id\":\"a\"}]}");
  const Result<ScoreRequest> request = readScoreRequest(body.view());
  ASSERT_TRUE(request.has_value()) << request.error().message();
  EXPECT_EQ(photosOf(*request), (std::vector<Photo>{{"a", "", 0}}));
}

}  // namespace

}  // namespace photo_scorer
