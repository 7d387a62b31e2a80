// What the JPEG decoder accepts and how it fails, seen through preprocessImage.
#include <gtest/gtest.h>

#include <string>

#include "jpeg/jpeg.h"
#include "scorer/scorer.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {

namespace {

struct BrokenFile {
  const char* file;
  const char* error;
};

class BrokenFileTest : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFileTest, FailsWithItsText) {
  const auto data = readJpegFixture(GetParam().file);
  if (std::string(GetParam().file) != "err_empty.jpg") {
    ASSERT_FALSE(data.empty());
  }
  const Result<std::vector<float>> tensor = preprocessImage(data);
  ASSERT_FALSE(tensor) << "decoded";
  EXPECT_EQ(tensor.error().message(), GetParam().error);
}

constexpr char kEof[] = "unexpected EOF";
constexpr char kShortHuffman[] = "invalid JPEG format: short Huffman data";
constexpr char kUnknownMarker[] = "unsupported JPEG feature: unknown marker";
constexpr char kInvalidRatio[] = "invalid JPEG format: luma/chroma subsampling ratio";
constexpr char kUnsupportedRatio[] = "unsupported JPEG feature: luma/chroma subsampling ratio";
constexpr char kOverMemoryLimit[] =
    "unsupported JPEG feature: decoder memory 1611005952 bytes exceeds the limit of 1073741824 "
    "bytes";

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    testing::Values(
        // The input ends outside compressed data, or inside it.
        BrokenFile{"err_empty.jpg", kEof}, BrokenFile{"err_soi_only.jpg", kEof},
        BrokenFile{"err_cut_in_header.jpg", kEof}, BrokenFile{"err_cut_before_eoi.jpg", kEof},
        BrokenFile{"err_cut_in_scan.jpg", kShortHuffman},
        BrokenFile{"err_progressive_cut_in_scan.jpg", kShortHuffman},
        BrokenFile{"err_restart_cut_at_marker.jpg", kShortHuffman},
        BrokenFile{"err_progressive_cut_after_scan.jpg", kEof},
        BrokenFile{"err_progressive_cut_in_segment.jpg", kEof},
        // Malformed data.
        BrokenFile{"err_png.jpg", "invalid JPEG format: missing SOI marker"},
        BrokenFile{"err_no_scan.jpg", "invalid JPEG format: missing SOS marker"},
        BrokenFile{"err_eoi_first.jpg", "invalid JPEG format: missing SOS marker"},
        BrokenFile{"err_two_sof.jpg", "invalid JPEG format: multiple SOF markers"},
        BrokenFile{"err_short_length.jpg", "invalid JPEG format: short segment length"},
        BrokenFile{"err_marker_05.jpg", "invalid JPEG format: unknown marker"},
        BrokenFile{"err_marker_tem.jpg", "invalid JPEG format: unknown marker"},
        BrokenFile{"err_factor_0.jpg", kInvalidRatio},
        BrokenFile{"err_factor_5.jpg", kInvalidRatio},
        BrokenFile{"err_bad_huffman_code.jpg", "invalid JPEG format: bad Huffman code"},
        BrokenFile{"err_restart_order.jpg", "invalid JPEG format: bad RST marker"},
        // Scans using Huffman tables that no DHT segment defined.
        BrokenFile{"err_no_huffman_tables.jpg",
                   "invalid JPEG format: undefined DC Huffman table 0"},
        BrokenFile{"err_undefined_ac_table.jpg",
                   "invalid JPEG format: undefined AC Huffman table 1"},
        BrokenFile{"err_progressive_undefined_ac_table.jpg",
                   "invalid JPEG format: undefined AC Huffman table 0"},
        // Unsupported features.
        BrokenFile{"err_lossless.jpg", kUnknownMarker},
        BrokenFile{"err_hierarchical.jpg", kUnknownMarker},
        BrokenFile{"err_arithmetic.jpg", kUnknownMarker},
        BrokenFile{"err_arithmetic_progressive.jpg", kUnknownMarker},
        BrokenFile{"err_dac.jpg", kUnknownMarker}, BrokenFile{"err_dnl.jpg", kUnknownMarker},
        BrokenFile{"err_dhp.jpg", kUnknownMarker}, BrokenFile{"err_exp.jpg", kUnknownMarker},
        BrokenFile{"err_precision_12.jpg", "unsupported JPEG feature: precision"},
        BrokenFile{"err_two_components.jpg", "unsupported JPEG feature: number of components"},
        BrokenFile{"err_factor_3.jpg", kUnsupportedRatio},
        BrokenFile{"err_luma_vertical_4.jpg", kUnsupportedRatio},
        BrokenFile{"err_chroma_above_luma.jpg", kUnsupportedRatio},
        BrokenFile{"err_chroma_not_dividing.jpg", kUnsupportedRatio},
        BrokenFile{"err_chroma_pair_differs.jpg", kUnsupportedRatio},
        BrokenFile{"err_cmyk_subsampled.jpg", kUnsupportedRatio},
        BrokenFile{"err_cmyk_key_differs.jpg", kUnsupportedRatio},
        BrokenFile{"err_cmyk_without_adobe.jpg",
                   "unsupported JPEG feature: unknown color model: 4-component JPEG doesn't "
                   "have Adobe APP14 metadata"},
        // Frames too large to hold, refused before anything is allocated.
        BrokenFile{"err_too_many_pixels.jpg",
                   "unsupported JPEG feature: image size 65535x65535 exceeds the limit of "
                   "268435456 pixels"},
        BrokenFile{"err_too_wide.jpg",
                   "unsupported JPEG feature: image size 65501x16 exceeds the limit of 65500 "
                   "pixels per side"},
        // Frames whose decoding would keep every coefficient of 16384 x 16384 x 3,
        // progressive or sequential in several scans.
        BrokenFile{"err_memory_progressive.jpg", kOverMemoryLimit},
        BrokenFile{"err_memory_sequential_scans.jpg", kOverMemoryLimit},
        // One scan too many, refused before any is decoded.
        BrokenFile{"err_101_scans.jpg",
                   "invalid JPEG format: number of scans exceeds the limit of 100"}),
    [](const testing::TestParamInfo<BrokenFile>& info) {
      return testNameOfFixture(info.param.file);
    });

// Files that differ from their base only in what the decoder skips or ignores.
class SameAsBaseTest : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(SameAsBaseTest, GivesTheBaseTensor) {
  const auto base = preprocessImage(readJpegFixture(GetParam().second));
  const auto variant = preprocessImage(readJpegFixture(GetParam().first));
  ASSERT_TRUE(base) << base.error().message();
  ASSERT_TRUE(variant) << variant.error().message();
  EXPECT_TRUE(*base == *variant);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SameAsBaseTest,
    testing::Values(
        // Bytes after the end-of-image marker.
        std::pair{"ok_trailing_bytes.jpg", "ycc420.jpg"},
        // RST markers between segments, fill bytes before a marker.
        std::pair{"ok_stray_rst.jpg", "ycc420.jpg"}, std::pair{"ok_fill_bytes.jpg", "ycc420.jpg"},
        // EXIF with an orientation, a colour profile, a comment, another APPn.
        std::pair{"ok_other_segments.jpg", "ycc420.jpg"},
        // A lone component's sampling factors mean nothing.
        std::pair{"gray_factors_2x2.jpg", "gray.jpg"},
        // One scan per component instead of one for all.
        std::pair{"ycc444_scans.jpg", "ycc444.jpg"},
        // As many scans as allowed, the last one repeated.
        std::pair{"ok_100_scans.jpg", "ycc444_spectral.jpg"},
        // Undefined Huffman tables named where a scan uses none.
        std::pair{"ok_progressive_unused_selectors.jpg", "ycc420_progressive.jpg"}),
    [](const auto& info) { return testNameOfFixture(info.param.first); });

// Decoded in one pass, a frame of that size holds one band of samples at a time.
TEST(JpegLimitsTest, LargeFrameInOneSequentialScanIsAccepted) {
  const auto structure = scanJpegMarkers(readJpegFixture("huge_sequential.jpg"));
  ASSERT_TRUE(structure) << structure.error().message();
  EXPECT_EQ(structure->layout.width, 16384);
}

struct KindCase {
  const char* file;
  PixelKind kind;
};

class KindTest : public testing::TestWithParam<KindCase> {};

TEST_P(KindTest, IsDeliveredAs) {
  const auto structure = scanJpegMarkers(readJpegFixture(GetParam().file));
  ASSERT_TRUE(structure) << structure.error().message();
  EXPECT_EQ(structure->layout.kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KindTest,
    testing::Values(KindCase{"gray.jpg", PixelKind::kGray},
                    KindCase{"ycc420.jpg", PixelKind::kYCbCr},
                    // cjpeg -rgb: Adobe transform 0 and identifiers R, G, B.
                    KindCase{"rgb.jpg", PixelKind::kRgb},
                    KindCase{"rgb_by_ids.jpg", PixelKind::kRgb},
                    KindCase{"rgb_by_transform.jpg", PixelKind::kRgb},
                    // With a JFIF segment, identifiers R, G, B do not make RGB.
                    KindCase{"ycc444_rgb_ids.jpg", PixelKind::kYCbCr},
                    KindCase{"cmyk.jpg", PixelKind::kCmyk}, KindCase{"ycck.jpg", PixelKind::kYcck}),
    [](const testing::TestParamInfo<KindCase>& info) {
      return testNameOfFixture(info.param.file);
    });

TEST(JpegLayoutTest, ChromaRatiosFollowTheSamplingFactors) {
  const struct {
    const char* file;
    int horizontal;
    int vertical;
  } cases[] = {{"ycc444.jpg", 1, 1}, {"ycc422.jpg", 2, 1}, {"ycc420.jpg", 2, 2},
               {"ycc440.jpg", 1, 2}, {"ycc411.jpg", 4, 1}, {"ycc410.jpg", 4, 2}};
  for (const auto& c : cases) {
    const auto structure = scanJpegMarkers(readJpegFixture(c.file));
    ASSERT_TRUE(structure) << c.file;
    EXPECT_EQ(structure->layout.horizontalRatio[0], 1) << c.file;
    EXPECT_EQ(structure->layout.verticalRatio[0], 1) << c.file;
    for (int p : {1, 2}) {
      EXPECT_EQ(structure->layout.horizontalRatio[p], c.horizontal) << c.file;
      EXPECT_EQ(structure->layout.verticalRatio[p], c.vertical) << c.file;
    }
  }
}

}  // namespace

}  // namespace photo_scorer
