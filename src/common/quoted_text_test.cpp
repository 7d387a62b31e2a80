#include "common/quoted_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "common/printable.h"
#include "common/utf8_sequence.h"

namespace photo_scorer {

namespace {

TEST(QuotedTextTest, EscapesWhatAReaderCouldNotSee) {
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
      // Spaces other than the ASCII one are escaped; a symbol outside the Basic
      // Multilingual Plane is printable.
      {"\xc2\xa0\xf0\x9f\x98\x80", "\"\\u00a0\xf0\x9f\x98\x80\""},
      {"\xe2\x80\x80\xe3\x80\x80", "\"\\u2000\\u3000\""},
      // Format characters, private use and unassigned code points; "\U" above U+FFFF.
      {"\xe2\x80\x8b\xee\x80\x80\xcd\xb8", "\"\\u200b\\ue000\\u0378\""},
      {"\xf3\xa0\x80\x81\xf3\xb0\x80\x80\xf4\x8f\xbf\xbf", "\"\\U000e0001\\U000f0000\\U0010ffff\""},
      // A combining mark is printable.
      {"e\xcc\x81", "\"e\xcc\x81\""},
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

// The quoting of one code point, from its general category.
std::string expectedQuoting(char32_t codePoint, std::string_view category) {
  const bool printable =
      codePoint == 0x20 || std::string_view("LMNPS").find(category[0]) != std::string_view::npos;
  std::string text;
  appendUtf8(text, codePoint);
  if (printable) {
    return codePoint == '"' || codePoint == '\\' ? "\"\\" + text + "\"" : "\"" + text + "\"";
  }
  constexpr std::string_view kLetters = "abtnvfr";  // for U+0007 to U+000D
  if (codePoint >= 0x07 && codePoint <= 0x0D) {
    return std::string("\"\\") + kLetters[codePoint - 0x07] + "\"";
  }
  char escape[16];
  if (codePoint < 0x80) {
    std::snprintf(escape, sizeof escape, "\"\\x%02x\"", static_cast<unsigned>(codePoint));
  } else if (codePoint < 0x10000) {
    std::snprintf(escape, sizeof escape, "\"\\u%04x\"", static_cast<unsigned>(codePoint));
  } else {
    std::snprintf(escape, sizeof escape, "\"\\U%08x\"", static_cast<unsigned>(codePoint));
  }
  return escape;
}

TEST(QuotedTextTest, ShowsExactlyThePrintableCodePoints) {
  // The general category of every code point, made by
  // tests/fixtures/make_unicode_categories.py from Python's unicodedata.
  std::ifstream categories(std::string(FIXTURES_DIR) + "/unicode_categories/categories.txt");
  ASSERT_TRUE(categories);
  std::string version;
  std::getline(categories, version);
  ASSERT_EQ(version, printableUnicodeVersion())
      << "the table of printable code points follows another version of Unicode than the "
         "fixture: make it again with scripts/make_printable_table.py";

  unsigned long first = 0;
  unsigned long last = 0;
  std::string category;
  char32_t next = 0;
  int failures = 0;
  while (categories >> std::hex >> first >> last >> category) {
    ASSERT_EQ(first, next);
    next = static_cast<char32_t>(last + 1);
    if (category == "Cs") continue;  // a surrogate has no UTF-8 form
    for (auto codePoint = static_cast<char32_t>(first); codePoint <= last; ++codePoint) {
      std::string text;
      appendUtf8(text, codePoint);
      const std::string got = quotedText(text);
      const std::string want = expectedQuoting(codePoint, category);
      if (got != want && ++failures <= 10) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(codePoint) << " (" << category
                      << "): " << got << ", want " << want;
      }
    }
  }
  EXPECT_EQ(next, 0x110000u);
  EXPECT_EQ(failures, 0);
}

}  // namespace

}  // namespace photo_scorer
