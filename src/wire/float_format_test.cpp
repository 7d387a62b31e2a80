/*
 * Pins the exact text appendFloat32 writes at the edges of its two notations, then checks that
 * written values parse back to the same float.
 */
#include "wire/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_param_name.h"

namespace photo_scorer {

namespace {

struct FloatCase {
  float value;
  const char* text;
};

class AppendFloat32Test : public testing::TestWithParam<FloatCase> {};

TEST_P(AppendFloat32Test, WritesShortestRoundTripDigits) {
  // The bracket already in the string shows that the text is appended and nothing before it is
  // lost.
  std::string out = "[";
  appendFloat32(out, GetParam().value);
  EXPECT_EQ(out, std::string("[") + GetParam().text);
}

// 123456789 is stored as 123456792, whose shortest digits are 12345679; one zero fills the last
// place, giving 123456790. The float just below 1e21 is the largest one still written in plain
// notation.
INSTANTIATE_TEST_SUITE_P(
    Formats, AppendFloat32Test,
    testing::Values(FloatCase{0.0f, "0"}, FloatCase{-0.0f, "-0"}, FloatCase{7.5f, "7.5"},
                    FloatCase{5.3125f, "5.3125"}, FloatCase{-2.25f, "-2.25"},
                    FloatCase{0.1f, "0.1"}, FloatCase{1.0f / 3.0f, "0.33333334"},
                    FloatCase{123456789.0f, "123456790"}, FloatCase{10.0f, "10"},
                    FloatCase{0.000001f, "0.000001"}, FloatCase{0.0000015f, "0.0000015"},
                    FloatCase{1e-7f, "1e-7"}, FloatCase{-1e-7f, "-1e-7"},
                    FloatCase{9.99e-7f, "9.99e-7"}, FloatCase{1.5e-10f, "1.5e-10"},
                    FloatCase{1e20f, "100000000000000000000"},
                    FloatCase{std::nextafter(1e21f, 0.0f), "999999950000000000000"},
                    FloatCase{1e21f, "1e+21"}, FloatCase{3.4e22f, "3.4e+22"},
                    FloatCase{std::numeric_limits<float>::max(), "3.4028235e+38"},
                    FloatCase{std::numeric_limits<float>::min(), "1.1754944e-38"},
                    FloatCase{std::numeric_limits<float>::denorm_min(), "1e-45"}),
    [](const testing::TestParamInfo<FloatCase>& info) {
      return readableTestName(info.param.text);
    });

TEST(AppendFloat32, EveryWrittenValueReadsBackExactly) {
  for (float value : {7.1234567f, 1e-6f, 4.9999995e-7f, 2.7182817f, 6.02e23f, 1e21f}) {
    std::string out;
    appendFloat32(out, value);
    // Exact equality is meant here: the digits are the shortest that identify the float, so
    // reading them back must give the same value with no tolerance.
    EXPECT_EQ(std::strtof(out.c_str(), nullptr), value) << out;
  }
}

}  // namespace

}  // namespace photo_scorer
