#include <gtest/gtest.h>

#include <string>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

// The client's escaping; the service's is checked through the replies it writes
// (json_writer_test.cpp).
TEST(AppendJsonString, EscapesQuotesAndControlsAndReplacesInvalidUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"/photos/a.jpg", R"("/photos/a.jpg")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"tab\there\nnew\rret", R"("tab\there\nnew\rret")"},
      {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
      {"caf\xC3\xA9 \xF0\x9F\x93\xB7", "\"caf\xC3\xA9 \xF0\x9F\x93\xB7\""},
      // Invalid UTF-8: a lone continuation byte, a truncated sequence, a surrogate.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    appendJsonString(out, c.text, JsonEscaping::kMinimal);
    EXPECT_EQ(out, c.json);
  }
}

}  // namespace

}  // namespace photo_scorer
