#include "common/quoted_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {

TEST(QuotedTextTest, Table) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "\"\""},
      {"08", "\"08\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string_view("\x00\x1f\x7f", 3), "\"\\x00\\x1f\\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"\xff\xc3", "\"\\xff\\xc3\""},
      {"\xc2\x85\xe2\x80\xa8", "\"\\u0085\\u2028\""},
      {"\xc2\x9f\xc2\xad\xe2\x80\xa9\xef\xbb\xbf", "\"\\u009f\\u00ad\\u2029\\ufeff\""},
      {"\xc2\xa0\xf0\x9f\x98\x80", "\"\xc2\xa0\xf0\x9f\x98\x80\""},
      // Overlong forms, a surrogate, a code point above U+10FFFF, a cut-off
      // sequence and a stray continuation byte: every byte is escaped alone.
      {"\xc0\x80\xe0\x80\x80", "\"\\xc0\\x80\\xe0\\x80\\x80\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
      {"\xe2\x82", "\"\\xe2\\x82\""},
      {"a\x80z", "\"a\\x80z\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(quotedText(text), want);
}

}  // namespace
