/*
 * Compares the bodies that ScoreRequestWriter builds, byte for byte, with the expected JSON. Sizes
 * predicted before an addition are checked against the finished text, and a read that fails
 * partway must leave no trace. Photo bytes come from readers that return short or whole buffers,
 * so the writer's own filling of pieces is exercised too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "wire/wire.h"

namespace photo_scorer {

namespace {

// Gives `bytes` at most `step` at a time, as a file read in pieces does.
PhotoPieceReader readerOf(std::vector<std::uint8_t> bytes, std::size_t step = 5) {
  // The position is shared, so copies of the returned function go on from the same place.
  auto at = std::make_shared<std::size_t>(0);
  return
      [bytes = std::move(bytes), step, at](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        // Once all bytes are given the last term is 0, which tells the writer that the photo has
        // ended.
        std::size_t n = std::min({step, buffer.size(), bytes.size() - *at});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*at), n, buffer.begin());
        *at += n;
        return n;
      };
}

// The bytes FF D8 FF are one whole group of three and become "/9j/" without padding. The quotation
// marks in the first id must come out escaped.
TEST(ScoreRequestWriter, WritesPhotosAndCacheProbes) {
  ScoreRequestWriter writer;
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF};
  ASSERT_TRUE(writer.addPhoto("/a \"b\".jpg", -5, readerOf(jpeg)));
  writer.addCacheProbe("/c.jpg", 1700000000123456789);
  EXPECT_EQ(writer.photoCount(), 2u);
  EXPECT_EQ(writer.finish(),
            R"({"photos":[{"id":"/a \"b\".jpg","file_mtime":-5,"jpeg_b64":"/9j/"},)"
            R"({"id":"/c.jpg","file_mtime":1700000000123456789,"jpeg_b64":"-"}]})");
}

TEST(ScoreRequestWriter, PhotoReadInPiecesIsEncodedWholeAndSizesAreExact) {
  // Past one piece of the writer (768 KiB) and not a multiple of 3, read in short
  // pieces that do not line up with it.
  std::vector<std::uint8_t> photo(3 * 256 * 1024 * 2 + 7);
  // The factor 31 is odd, so the pattern runs through all 256 byte values before it repeats.
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<std::uint8_t>(i * 31 + 7);
  std::string whole;
  appendBase64(whole, photo);

  ScoreRequestWriter writer;
  // Each size is taken just before its addition and compared with the finished body below.
  std::uint64_t predicted = writer.sizeWithPhoto("/p.jpg", 7, photo.size());
  // Seven reads of 100,000 bytes and one of 86,432 fill the first piece of 786,432. Encoding after
  // each short read instead would put padding in the middle of the text.
  ASSERT_TRUE(writer.addPhoto("/p.jpg", 7, readerOf(photo, 100'000)));
  // The line feed in this id is written as two characters, so the size must count the escaped id.
  std::uint64_t withProbe = writer.sizeWithCacheProbe("/q\n.jpg", 8);
  writer.addCacheProbe("/q\n.jpg", 8);
  std::uint64_t withSecond = writer.sizeWithPhoto("/r.jpg", 9, 2);
  ASSERT_TRUE(writer.addPhoto("/r.jpg", 9, readerOf(std::vector<std::uint8_t>{1, 2})));
  std::string body = writer.finish();
  EXPECT_EQ(body.size(), withSecond);
  EXPECT_EQ(body, R"({"photos":[{"id":"/p.jpg","file_mtime":7,"jpeg_b64":")" + whole +
                      R"("},{"id":"/q\n.jpg","file_mtime":8,"jpeg_b64":"-"},)"
                      R"({"id":"/r.jpg","file_mtime":9,"jpeg_b64":"AQI="}]})");
  // The text before the next photo's comma is the body with only the first photo; the 2 stands for
  // the closing "]}".
  EXPECT_EQ(predicted, body.find(R"(,{"id":"/q)") + 2);
  EXPECT_EQ(withProbe, body.find(R"(,{"id":"/r)") + 2);
}

// The reader fills two whole pieces, 1,572,864 bytes, before it fails on the third call. Base64
// already appended must therefore be taken back, along with the photo's opening text, its comma
// and its count.
TEST(ScoreRequestWriter, PhotoThatFailsToReadLeavesTheBodyAsItWas) {
  ScoreRequestWriter writer;
  writer.addCacheProbe("/a.jpg", 1);
  std::vector<std::uint8_t> photo(2'000'000, 0xAB);
  std::size_t given = 0;
  Status added =
      writer.addPhoto("/b.jpg", 2, [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        if (given >= 1'000'000) return fail("cannot read: Input/output error");
        given += buffer.size();
        return buffer.size();
      });
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "cannot read: Input/output error");
  EXPECT_EQ(writer.photoCount(), 1u);
  EXPECT_EQ(writer.finish(), R"({"photos":[{"id":"/a.jpg","file_mtime":1,"jpeg_b64":"-"}]})");
}

TEST(ScoreRequestWriter, RequestWithoutPhotosHasAnEmptyList) {
  // The list is opened by the constructor and closed by finish(), so no addition is needed for
  // valid JSON.
  EXPECT_EQ(ScoreRequestWriter().finish(), R"({"photos":[]})");
}

// A photo whose base64 is at hand goes in as it is; the body handed over as it is
// written is, put together, the body written whole, and the sizes count what was
// handed over.
TEST(ScoreRequestWriter, EncodedPhotosAndABodyHandedOverInParts) {
  ScoreRequestWriter whole;
  whole.addEncodedPhoto("/a.jpg", 1, "/9j/");
  ASSERT_TRUE(whole.addPhoto("/b.jpg", 2, readerOf({0xFF, 0xD8, 0xFF})));
  whole.addCacheProbe("/c.jpg", 3);
  const std::string body = whole.finish();
  EXPECT_EQ(body, R"({"photos":[{"id":"/a.jpg","file_mtime":1,"jpeg_b64":"/9j/"},)"
                  R"({"id":"/b.jpg","file_mtime":2,"jpeg_b64":"/9j/"},)"
                  R"({"id":"/c.jpg","file_mtime":3,"jpeg_b64":"-"}]})");

  ScoreRequestWriter parts;
  std::string sent;
  auto send = [&sent](std::string_view bytes) { sent += bytes; };
  parts.addEncodedPhoto("/a.jpg", 1, "/9j/");
  parts.handOverWritten(send);
  // The writer's own buffer is empty here, so the size is right only if it includes the bytes
  // handed over and the comma due before a second photo.
  EXPECT_EQ(parts.sizeWithPhoto("/b.jpg", 2, 3), body.find(R"(,{"id":"/c)") + 2);
  ASSERT_TRUE(parts.addPhoto("/b.jpg", 2, readerOf({0xFF, 0xD8, 0xFF})));
  parts.handOverWritten(send);
  // With nothing new written, a second hand-over must add nothing to `sent` or to the sizes.
  parts.handOverWritten(send);
  // The probe is the last entry, so the predicted size is that of the whole body.
  EXPECT_EQ(parts.sizeWithCacheProbe("/c.jpg", 3), body.size());
  parts.addCacheProbe("/c.jpg", 3);
  EXPECT_EQ(parts.photoCount(), 3u);
  // finish() returns only what was not handed over yet: the probe and the closing "]}".
  sent += parts.finish();
  EXPECT_EQ(sent, body);
}

}  // namespace

}  // namespace photo_scorer
