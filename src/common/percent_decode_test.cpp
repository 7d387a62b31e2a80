/*
 * Runs a table of inputs through the decoder in both plus-sign modes and compares either the
 * decoded text or the reported escape.
 */
#include "common/percent_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace photo_scorer {

namespace {

struct DecodeCase {
  std::string_view text;
  PlusSign plus;
  std::string want;            // the decoded text when `malformed` is empty
  // Empty marks a row that must decode; a failing escape holds at least its "%", so the two cannot
  // be confused.
  std::string_view malformed;  // the escape that fails, as written
};

TEST(PercentDecodeTest, DecodesEscapesOrGivesTheMalformedOne) {
  const DecodeCase cases[] = {
      {"", PlusSign::kKept, "", ""},
      {"/a/b", PlusSign::kKept, "/a/b", ""},
      {"%2f%2F%41z%7e", PlusSign::kKept, "//Az~", ""},
      {"%00%ff", PlusSign::kKept, std::string("\0\xff", 2), ""},
      // A decoded "%" is not decoded again.
      {"%2541", PlusSign::kKept, "%41", ""},
      {"a+b%2B", PlusSign::kKept, "a+b+", ""},
      {"a+b%2B", PlusSign::kSpace, "a b+", ""},
      {"%", PlusSign::kKept, "", "%"},
      {"ab%4", PlusSign::kSpace, "", "%4"},
      {"%zz1", PlusSign::kKept, "", "%zz"},
      {"%4g", PlusSign::kSpace, "", "%4g"},
      {"%41%+20", PlusSign::kSpace, "", "%+2"},
  };
  for (const DecodeCase& c : cases) {
    std::expected<std::string, std::string_view> got = percentDecode(c.text, c.plus);
    if (c.malformed.empty()) {
      // The assertion ends the test before a missing value could be read, while a mere mismatch
      // lets the remaining rows run.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.want) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      // The error is a view into the row's text, a string literal, so it is still valid here.
      EXPECT_EQ(got.error(), c.malformed) << c.text;
    }
  }
}

}  // namespace

}  // namespace photo_scorer
