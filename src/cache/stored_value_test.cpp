// Rows written by another program: every storage class in `score` and
// `file_mtime`, read through Get. The table is declared without column types,
// so SQLite keeps each value in the class it was written with.
#include <gtest/gtest.h>

#include <cmath>

#include "cache/cache.h"
#include "support/cache_files.h"

namespace photo_scorer {

namespace {

struct ConversionCase {
  const char* name;
  const char* score;  // an SQL literal
  const char* mtime;  // an SQL literal; the lookup asks for time 5
  std::optional<float> expected;
};

// The double exactly halfway between 1 and the next float: rounded directly it
// would give 1, but its shortest decimal, 1.0000000596046448, lies above it.
const float kAboveOne = std::nextafter(1.0f, 2.0f);

const ConversionCase kCases[] = {
    {"integer_score", "7", "5", 7.0f},
    {"real_score", "6.25", "5", 6.25f},
    {"real_rounds_to_nearest_float", "0.1", "5", 0.1f},
    {"real_read_through_its_shortest_decimal", "1.000000059604644775390625", "5", kAboveOne},
    {"real_below_float_range_is_zero", "1e-50", "5", 0.0f},
    {"real_beyond_float_range", "1e300", "5", std::nullopt},
    {"text_number", "'7.5'", "5", 7.5f},
    {"text_with_plus_and_exponent", "'+75e-1'", "5", 7.5f},
    {"blob_number", "CAST('4.5' AS BLOB)", "5", 4.5f},
    {"null_score", "NULL", "5", std::nullopt},
    {"text_not_a_number", "'abc'", "5", std::nullopt},
    {"text_with_space", "' 7'", "5", std::nullopt},
    {"hex_text", "'0x1p3'", "5", std::nullopt},
    {"text_nan", "'nan'", "5", std::nullopt},
    {"text_infinity", "'-Infinity'", "5", std::nullopt},
    {"text_beyond_float_range", "'3.5e38'", "5", std::nullopt},
    {"mtime_other_time", "7", "6", std::nullopt},
    {"mtime_text_integer", "7", "'5'", 7.0f},
    {"mtime_text_with_plus", "7", "'+5'", 7.0f},
    {"mtime_integral_real", "7", "5.0", 7.0f},
    {"mtime_real_with_fraction", "7", "5.5", std::nullopt},
    {"mtime_text_fraction", "7", "'5.0'", std::nullopt},
    {"mtime_text_exponent", "7", "'5e0'", std::nullopt},
    {"mtime_text_word", "7", "'five'", std::nullopt},
    {"mtime_text_out_of_range", "7", "'9223372036854775808'", std::nullopt},
    {"mtime_null", "7", "NULL", std::nullopt},
    {"mtime_blob", "7", "CAST('5' AS BLOB)", 7.0f},
};

class StoredValueTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(StoredValueTest, GetConvertsTheStoredValue) {
  const ConversionCase& c = GetParam();
  TempDir dir;
  std::string path = dir.file("foreign.db");
  RawDatabase raw(path);
  raw.exec("CREATE TABLE scores (lr_uuid PRIMARY KEY, file_mtime, score, scored_at)");
  raw.exec(std::string("INSERT INTO scores VALUES ('p', ") + c.mtime + ", " + c.score + ", 0)");
  Result<std::unique_ptr<Cache>> cache = NewCache(path);
  ASSERT_TRUE(cache) << cache.error().message();
  std::optional<float> got = (*cache)->Get("p", 5).value_or(std::nullopt);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*got), std::bit_cast<std::uint32_t>(*c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, StoredValueTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Large integral doubles are written in exponent form, which no integer parse
// accepts, while shorter ones read as plain digits.
TEST(StoredValueTest, IntegralRealTimesFollowTheirDecimalForm) {
  TempDir dir;
  std::string path = dir.file("foreign.db");
  RawDatabase raw(path);
  raw.exec("CREATE TABLE scores (lr_uuid PRIMARY KEY, file_mtime, score, scored_at)");
  raw.exec("INSERT INTO scores VALUES ('short', 123456.0, 1, 0), ('long', 1234567.0, 1, 0)");
  std::unique_ptr<Cache> cache = std::move(*NewCache(path));
  EXPECT_EQ(cache->Get("short", 123456), 1.0f);
  EXPECT_FALSE(cache->Get("long", 1234567));
}

// In the cache's own table, SQLite turns REAL 7 into 7.0 and text digits in
// file_mtime into integers; whatever it keeps as REAL or TEXT there is a miss.
TEST(StoredValueTest, OwnTableMissesRealAndTextTimes) {
  TempDir dir;
  std::string path = dir.file("cache.db");
  std::unique_ptr<Cache> cache = std::move(*NewCache(path));
  RawDatabase raw(path);
  raw.exec(
      "INSERT INTO scores VALUES ('int', 5, 7, 0), ('digits', '5', 7, 0), "
      "('real', 5.5, 7, 0), ('text', 'x5', 7, 0)");
  EXPECT_EQ(cache->Get("int", 5), 7.0f);
  EXPECT_EQ(cache->Get("digits", 5), 7.0f);
  EXPECT_FALSE(cache->Get("real", 5));
  EXPECT_FALSE(cache->Get("text", 5));
}

}  // namespace

}  // namespace photo_scorer
