/*
 * Holds decodeBase64 to its rules on which texts are valid and what bytes they give. A table pins
 * small texts by hand, one long text is encoded here and decoded back, and two further tests
 * compare the result with a reference decoder that shares no code with the real one. The decoder
 * moves between a block path, a plain-group path and a general path, and a text must give the same
 * answer whichever of them reads it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/test_param_name.h"
#include "wire/wire.h"

namespace photo_scorer {

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

struct Base64Case {
  std::string text;
  std::optional<std::string> decoded;  // nothing when the text must be refused
};

class DecodeBase64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64Test, DecodesStandardBase64AndRefusesTheRest) {
  const std::optional<std::vector<std::uint8_t>> decoded = decodeBase64(GetParam().text);
  if (GetParam().decoded) {
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bytesOf(*GetParam().decoded));
  } else {
    EXPECT_FALSE(decoded.has_value());
  }
}

// "+/+/" holds the values 62, 63, 62, 63, whose 24 bits regroup as FB FF BF. The text with a null
// byte is built with an explicit length, as a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeBase64Test,
    testing::Values(Base64Case{"", ""}, Base64Case{"\r\n", ""}, Base64Case{"QUJD", "ABC"},
                    Base64Case{"QUI=", "AB"}, Base64Case{"QQ==", "A"},
                    Base64Case{"+/+/", "\xfb\xff\xbf"}, Base64Case{"QU\r\nJD\n", "ABC"},
                    Base64Case{"\nQ\rQ\n=\r=\n", "A"}, Base64Case{"QQ==\r\n\r\n", "A"},
                    // Leftover bits below the last byte need not be zero.
                    Base64Case{"QR==", "A"}, Base64Case{"QUJ=", "AB"},
                    Base64Case{"QUJ", std::nullopt}, Base64Case{"Q", std::nullopt},
                    Base64Case{"QQ=", std::nullopt}, Base64Case{"QQ", std::nullopt},
                    Base64Case{"Q===", std::nullopt}, Base64Case{"====", std::nullopt},
                    Base64Case{"=QUJ", std::nullopt}, Base64Case{"QQ=A", std::nullopt},
                    Base64Case{"QQ==QUJD", std::nullopt}, Base64Case{"QQ== ", std::nullopt},
                    Base64Case{"QUJD=", std::nullopt}, Base64Case{"QU JD", std::nullopt},
                    Base64Case{"QUJD ", std::nullopt}, Base64Case{"QUJ-", std::nullopt},
                    Base64Case{"QUJ_", std::nullopt}, Base64Case{"QUJD\t", std::nullopt},
                    Base64Case{std::string("QU\0D", 4), std::nullopt},
                    Base64Case{"QUJ\xc3\xa9", std::nullopt}),
    [](const testing::TestParamInfo<Base64Case>& info) {
      return readableTestName(info.param.text);
    });

TEST(DecodeBase64, DecodesLongTextsAcrossTheFastPath) {
  std::string bytes;
  // Since 37 is odd, i * 37 passes through all 256 byte values in 256 steps, and i / 256 shifts
  // each run by one. The 3000 bytes divide by 3, so the encoding below needs no padding.
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>(i * 37 + i / 256));
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto b = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const std::uint32_t group = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 63]);
  }
  // The 4000 characters are 125 blocks, but the last would store 32 bytes at offset 2976 of a
  // 3000-byte buffer, so it falls to the scalar code even with AVX2.
  EXPECT_EQ(decodeBase64(text), bytesOf(bytes));
}

// A plain decoder, one character at a time, to hold the fast paths against.
std::optional<std::vector<std::uint8_t>> referenceDecode(std::string_view text) {
  std::string significant;
  for (char c : text) {
    if (c != '\r' && c != '\n') significant.push_back(c);
  }
  if (significant.size() % 4 != 0) return std::nullopt;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < significant.size(); i += 4) {
    const bool last = i + 4 == significant.size();
    std::size_t padding = 0;
    // Padding is recognised at the end of the last group and nowhere else; a '=' in another place
    // fails the alphabet lookup, as in "QQ=A", whose last character is not '='.
    if (last && significant[i + 3] == '=') padding = significant[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4 - padding; ++j) {
      const std::size_t value = alphabet.find(significant[i + j]);
      if (value == std::string::npos) return std::nullopt;
      group |= static_cast<std::uint32_t>(value) << (18 - 6 * j);
    }
    for (std::size_t j = 0; j < 3 - padding; ++j) out.push_back((group >> (16 - 8 * j)) & 0xFF);
  }
  return out;
}

// The text is two blocks of 32 and the output buffer 48 bytes, so the first block has room for its
// store while the second, at offset 24, does not. Places 0 to 31 thus try the vector path where
// AVX2 exists, and the rest the scalar ones.
TEST(DecodeBase64, FastPathsAgreeWithTheReferenceForEveryByteAtEveryPlace) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t place = 0; place < 64; ++place) {
      std::string text(64, 'A');
      text[place] = static_cast<char>(byte);
      ASSERT_EQ(decodeBase64(text), referenceDecode(text)) << "byte " << byte << " at " << place;
    }
  }
}

TEST(DecodeBase64, FastPathsAgreeWithTheReferenceOnRandomTexts) {
  // The fixed seed lets a failing round come back when the same build runs again.
  std::mt19937 random(20240601);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string intruders = " -_=\t.\x80\xff";
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t groups = random() % 40;
    for (std::size_t i = 0; i < groups * 4; ++i) text.push_back(alphabet[random() % 64]);
    const int ending = random() % 3;
    // The min keeps the position at 0 for an empty text, which then becomes a lone "=" and must be
    // refused.
    if (ending == 1) text.replace(text.size() - std::min<std::size_t>(text.size(), 1), 1, "=");
    if (ending == 2) text.replace(text.size() - std::min<std::size_t>(text.size(), 2), 2, "==");
    // A position equal to the size is valid and erases nothing; otherwise up to two characters go,
    // often leaving an incomplete group.
    if (random() % 3 == 0) text.erase(random() % (text.size() + 1), random() % 3);
    const int lineBreaks = random() % 4 == 0 ? 0 : random() % 12;
    for (int i = 0; i < lineBreaks; ++i) {
      text.insert(random() % (text.size() + 1), random() % 2 ? "\r\n" : "\n");
    }
    if (!text.empty() && random() % 4 == 0) {
      text[random() % text.size()] = intruders[random() % intruders.size()];
    }
    const auto expected = referenceDecode(text);
    accepted += expected.has_value();
    ASSERT_EQ(decodeBase64(text), expected) << "text: " << text;
  }
  // The cases must exercise both outcomes to mean anything.
  EXPECT_GT(accepted, 500);
  EXPECT_LT(accepted, 3500);
}

}  // namespace

}  // namespace photo_scorer
