/*
 * Runs parseIntLiteral over one table of valid and refused literals. Each row gives either the
 * value or the exact error message, so a syntax fault reported as a range fault fails too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

struct LiteralCase {
  std::string_view text;
  std::int64_t value;
  std::string error;  // empty when the literal is valid
};

TEST(IntLiteralTest, ReadsEveryBaseSignAndSeparatorAndNamesTheFault) {
  // Both signed limits appear together with the first value beyond each. 9223372036854775808 still
  // fits the unsigned magnitude and is refused by the signed limit, while 18446744073709551616
  // overflows during the digit loop. "--1" fails because only one sign is taken off.
  const LiteralCase cases[] = {
      {"0", 0, ""},
      {"8080", 8080, ""},
      {"+8080", 8080, ""},
      {"-1", -1, ""},
      {"70000", 70000, ""},
      {"0x1F90", 8080, ""},
      {"0X1f90", 8080, ""},
      {"010", 8, ""},
      {"0o17", 15, ""},
      {"0O17", 15, ""},
      {"0b101", 5, ""},
      {"0B101", 5, ""},
      {"-0x10", -16, ""},
      {"1_000", 1000, ""},
      {"0x_1F", 31, ""},
      {"0_7", 7, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"0x7fffffffffffffff", INT64_MAX, ""},
      {"", 0, "parse error"},
      {"+", 0, "parse error"},
      {"-", 0, "parse error"},
      {"08", 0, "parse error"},
      {"0x", 0, "parse error"},
      {"0b", 0, "parse error"},
      {"0b102", 0, "parse error"},
      {"0o8", 0, "parse error"},
      {"0xg", 0, "parse error"},
      {" 1", 0, "parse error"},
      {"1 ", 0, "parse error"},
      {"--1", 0, "parse error"},
      {"1.0", 0, "parse error"},
      {"1e3", 0, "parse error"},
      {"_1", 0, "parse error"},
      {"1_", 0, "parse error"},
      {"1__0", 0, "parse error"},
      {"0x_", 0, "parse error"},
      {"9223372036854775808", 0, "value out of range"},
      {"-9223372036854775809", 0, "value out of range"},
      {"18446744073709551616", 0, "value out of range"},
      {"0x1_0000_0000_0000_0000", 0, "value out of range"},
  };
  for (const LiteralCase& c : cases) {
    Result<std::int64_t> got = parseIntLiteral(c.text);
    // The value column counts only for rows without an error. The messages quote the literal
    // because all rows share one test, and an ASSERT that fails ends it at that row.
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << '"' << c.text << "\": " << got.error().message();
      EXPECT_EQ(*got, c.value) << '"' << c.text << '"';
    } else {
      // The streamed value is read only when the assertion fails, which is when a value exists.
      ASSERT_FALSE(got.has_value()) << '"' << c.text << "\" gave " << *got;
      EXPECT_EQ(got.error().message(), c.error) << '"' << c.text << '"';
    }
  }
}

}  // namespace

}  // namespace photo_scorer
