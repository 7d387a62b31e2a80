/*
 * Checks the links and the finished page as plain text, by searching for fragments and comparing
 * their positions. The photo helper builds the entries, and each page test sets only the fields it
 * is about. Exact markup is part of what is tested, so a change to attributes or headings in the
 * page writer has to be matched here.
 */
#include "contact_sheet/contact_sheet.h"

#include <gtest/gtest.h>

#include <string>

namespace photo_scorer {
namespace {

TEST(FileUrl, PercentEncodesAllButUnreservedBytesAndSlashes) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/photos/IMG_0001.jpg", "file:///photos/IMG_0001.jpg"},
      {"/my photos/a#b?c%d.jpg", "file:///my%20photos/a%23b%3Fc%25d.jpg"},
      {"/x/<img src=x onerror=alert(1)>.jpg",
       "file:///x/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E.jpg"},
      {"/caf\xc3\xa9/\"q\".jpg", "file:///caf%C3%A9/%22q%22.jpg"},
      {"/latin1/caf\xe9.jpg", "file:///latin1/caf%E9.jpg"},
  };
  // The last path is not UTF-8: its lone byte 0xE9 still becomes %E9, because the encoding works
  // on bytes.
  for (const Case& c : cases) EXPECT_EQ(fileUrl(c.path), c.url) << c.path;
}

SheetPhoto photo(const std::string& path, float score, std::optional<std::size_t> group,
                 bool best) {
  SheetPhoto p;
  p.shownPath = path;
  // The link path differs from the shown path, so a test can tell which of the two was written.
  p.filePath = "/abs" + path;
  p.score = score;
  p.stars = 4;
  // Three bytes encode to four base64 characters without padding: ff d8 ff becomes "/9j/".
  p.thumbnailJpeg = "\xff\xd8\xff";
  p.thumbnailWidth = 320;
  p.thumbnailHeight = 240;
  p.group = group;
  p.best = best;
  return p;
}

TEST(WriteContactSheet, ShowsSummaryPhotosInOrderThenFailuresAndKeepsNamesAsText) {
  SheetContent content;
  content.summary = "scored 2, from cache 0, failed 1, elapsed 1.0 s";
  // Both scores are exact in binary, so their two-decimal texts involve no rounding.
  content.photos = {photo("/b.jpg", 8.5f, std::nullopt, false),
                    photo("/<img src=x onerror=alert(1)>.jpg", 7.25f, std::nullopt, false)};
  content.failures = {{"/<b>broken</b>.jpg", "/abs/<b>broken</b>.jpg", "invalid <JPEG>"}};
  std::string page = writeContactSheet(content);

  // The page's own images have a quote after "src=", so this text could come only from an
  // unescaped name.
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("http:"), std::string::npos) << "nothing from the network";
  EXPECT_EQ(page.find("https:"), std::string::npos) << "nothing from the network";
  std::size_t summary = page.find(content.summary);
  std::size_t first = page.find("data-score=\"8.50\"");
  std::size_t second = page.find("data-score=\"7.25\"");
  std::size_t failure = page.find("invalid &lt;JPEG&gt;");
  // npos is the largest position, so without these checks a missing failure would still pass as
  // coming after the second photo.
  ASSERT_NE(summary, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(failure, std::string::npos);
  EXPECT_LT(summary, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, failure);
  EXPECT_NE(page.find("src=\"data:image/jpeg;base64,/9j/\""), std::string::npos);
  EXPECT_NE(page.find("alt=\"/&lt;img src=x onerror=alert(1)&gt;.jpg, score 7.25\""),
            std::string::npos);
  EXPECT_NE(page.find("href=\"file:///abs/b.jpg\""), std::string::npos);
  EXPECT_NE(page.find("aria-label=\"4 of 5 stars\""), std::string::npos);
}

TEST(WriteContactSheet, ShowsEachGroupTogetherWithItsBestMarked) {
  SheetContent content;
  content.photos = {photo("/a.jpg", 9, 1, true), photo("/a copy.jpg", 9, 1, false),
                    photo("/c.jpg", 5, 2, true)};
  std::string page = writeContactSheet(content);
  std::size_t group1 = page.find("<h2>Group 1, 2 photos</h2>");
  std::size_t group2 = page.find("<h2>Group 2, 1 photo</h2>");
  ASSERT_NE(group1, std::string::npos);
  ASSERT_NE(group2, std::string::npos);
  // Only the second photo has this pair of attributes, so finding it between the headings proves
  // that it sits in group 1.
  EXPECT_LT(group1, page.find("data-group=\"1\" data-best=\"false\""));
  EXPECT_LT(page.find("data-group=\"1\" data-best=\"false\""), group2);
  EXPECT_EQ(page.find("Failed"), std::string::npos) << "no failures, no section";
}

}  // namespace
}  // namespace photo_scorer
