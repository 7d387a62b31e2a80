/*
 * Checks the conversion of tag texts against a table of good and bad inputs, then the reading of
 * real paths under FIXTURES_DIR.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "metadata/metadata.h"

namespace photo_scorer {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// 2024-03-01 12:00:00, counted as UTC.
constexpr std::int64_t kNoon = 1'709'294'400 * kSecond;

TEST(CaptureTimeFromTags, ReadsTheDateAndTheFractionOfASecond) {
  // An empty `ns` means the date must be refused. The leap day case lies 36 hours before kNoon:
  // the 24 hours of 29 February plus 12 of 1 March. Of twelve sub-second digits the first nine
  // count, giving 123,456,789 ns.
  struct Case {
    const char* dateTime;
    const char* subSeconds;
    std::optional<std::int64_t> ns;
  } cases[] = {
      {"2024:03:01 12:00:00", "", kNoon},
      {"2024:03:01 12:00:00", "5", kNoon + kSecond / 2},
      {"2024:03:01 12:00:00", "050", kNoon + 50'000'000},
      {"2024:03:01 12:00:01", "  25", kNoon + kSecond + 250'000'000},
      {"2024:03:01 12:00:00", "123456789123", kNoon + 123'456'789},
      {"2024:03:01 12:00:00", "7x", kNoon + 700'000'000},
      {"2024:02:29 00:00:00", "", kNoon - 36 * 3600 * kSecond},
      {"2023:02:29 00:00:00", "", std::nullopt},  // no such day
      {"2024:03:01 24:00:00", "", std::nullopt},
      {"0001:01:01 00:00:00", "", std::nullopt},  // past what nanoseconds hold
      {"9999:12:31 23:59:59", "", std::nullopt},
      {"    :  :     :  :  ", "", std::nullopt},  // what a camera without a clock writes
      {"2024-03-01 12:00:00", "", std::nullopt},
      {"", "5", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing optionals keeps a refused date distinct from a time of 0, which would be 1970
    // itself.
    EXPECT_EQ(captureTimeFromTags(c.dateTime, c.subSeconds), c.ns)
        << c.dateTime << " / " << c.subSeconds;
  }
}

TEST(ReadCaptureTime, APhotoWithoutExifHasNoneAndAMissingFileIsAnError) {
  auto none = readCaptureTime(std::string(FIXTURES_DIR) + "/burst_photos/scene_0.jpg");
  // Two layers are checked: the result must hold a value before it is dereferenced, and the
  // optional inside must be empty.
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_FALSE(readCaptureTime(std::string(FIXTURES_DIR) + "/burst_photos/none.jpg"));
}

}  // namespace
}  // namespace photo_scorer
