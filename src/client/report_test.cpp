/*
 * Checks the order, the counts and the exact text of the reports. One set of four unsorted
 * outcomes feeds nearly all the tests: it holds a cached photo, a failed one, a tie in score and a
 * path that needs quoting. Tests of its formatted text sort it with reportOrder first, because the
 * formatters print in the order given. The grouped test adds group numbers to the sorted set.
 */
#include "client/report.h"

#include <gtest/gtest.h>

#include <vector>

namespace photo_scorer {

namespace {

// b and c tie at 4.25, which leaves their order to the path. Both scores used are exact in binary,
// so the expected digits hide no rounding of the input.
std::vector<PhotoOutcome> sampleOutcomes() {
  std::vector<PhotoOutcome> outcomes(4);
  outcomes[0] = {"/p/b.jpg", 4.25f, true, ""};
  outcomes[1] = {"/p/broken.jpg", std::nullopt, false, "decode: not a JPEG"};
  outcomes[2] = {"/p/a,\"x\".jpg", 7.8125f, false, ""};
  outcomes[3] = {"/p/c.jpg", 4.25f, false, ""};
  return outcomes;
}

TEST(Report, OrdersBestFirstThenFailedPhotos) {
  auto ordered = reportOrder(sampleOutcomes());
  ASSERT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered[0].filePath, "/p/a,\"x\".jpg");
  EXPECT_EQ(ordered[1].filePath, "/p/b.jpg");
  EXPECT_EQ(ordered[2].filePath, "/p/c.jpg");
  EXPECT_EQ(ordered[3].filePath, "/p/broken.jpg");
}

TEST(Report, SummaryCountsEachKindOnce) {
  // 2.46 seconds has to come out as 2.5, since the summary line keeps one decimal.
  RunSummary summary = summarize(sampleOutcomes(), 2.46);
  EXPECT_EQ(summary.scored, 2u);
  EXPECT_EQ(summary.cached, 1u);
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_EQ(formatSummary(summary), "scored 2, from cache 1, failed 1, elapsed 2.5 s");
}

TEST(Report, TableAlignsColumnsAndShowsWhyAPhotoFailed) {
  EXPECT_EQ(formatTable(reportOrder(sampleOutcomes())),
            " score  cached  path\n"
            "  7.81  no      /p/a,\"x\".jpg\n"
            "  4.25  yes     /p/b.jpg\n"
            "  4.25  no      /p/c.jpg\n"
            "failed  -       /p/broken.jpg  (decode: not a JPEG)\n");
}

// The first path needs both quoting rules: its comma forces the outer quotes, and its own quotes
// are doubled. Scored rows end in a comma because their error field is empty.
TEST(Report, CsvQuotesFieldsAndLeavesFailedScoresEmpty) {
  EXPECT_EQ(formatCsv(reportOrder(sampleOutcomes())),
            "score,cached,path,error\n"
            "7.8125,false,\"/p/a,\"\"x\"\".jpg\",\n"
            "4.25,true,/p/b.jpg,\n"
            "4.25,false,/p/c.jpg,\n"
            ",false,/p/broken.jpg,decode: not a JPEG\n");
}

TEST(Report, JsonGivesFailedPhotosANullScoreAndTheirError) {
  RunSummary summary = summarize(sampleOutcomes(), 1.5);
  EXPECT_EQ(formatJson(reportOrder(sampleOutcomes()), summary),
            "{\"photos\":[\n"
            "{\"path\":\"/p/a,\\\"x\\\".jpg\",\"score\":7.8125,\"cached\":false},\n"
            "{\"path\":\"/p/b.jpg\",\"score\":4.25,\"cached\":true},\n"
            "{\"path\":\"/p/c.jpg\",\"score\":4.25,\"cached\":false},\n"
            "{\"path\":\"/p/broken.jpg\",\"score\":null,\"cached\":false,"
            "\"error\":\"decode: not a JPEG\"}\n"
            "],\"summary\":{\"scored\":2,\"cached\":1,\"failed\":1,\"elapsed_seconds\":1.500}}\n");
}

TEST(Report, JsonWritesPathsThatAreNotUtf8AsTheirIds) {
  std::vector<PhotoOutcome> outcomes(1);
  outcomes[0] = {"/p/caf\xE9 \xC3\xA9.jpg", 5.5f, false, ""};
  std::string json = formatJson(outcomes, summarize(outcomes, 0));
  std::string expected = "{\"path\":\"/p/caf\\u0000e9 \xC3\xA9.jpg\",\"score\":5.5,";
  EXPECT_NE(json.find(expected), std::string::npos) << json;
}

// Grouped as the client groups them: a's copy is in a's group, c alone.
std::vector<PhotoOutcome> groupedOutcomes() {
  // Sorted first because the indices below mean report order: 0 is a, 1 is b, 2 is c. The failed
  // photo at 3 is left without a group.
  std::vector<PhotoOutcome> outcomes = reportOrder(sampleOutcomes());
  outcomes[0].group = 1;
  outcomes[0].bestOfGroup = true;
  outcomes[1].group = 1;
  outcomes[2].group = 2;
  outcomes[2].bestOfGroup = true;
  return outcomes;
}

TEST(Report, GroupedFormatsGiveEachPhotosGroupAndWhetherItIsItsBest) {
  std::vector<PhotoOutcome> outcomes = groupedOutcomes();
  EXPECT_EQ(formatTable(outcomes, true),
            " score  cached  group  best  path\n"
            "  7.81  no          1  yes   /p/a,\"x\".jpg\n"
            "  4.25  yes         1  no    /p/b.jpg\n"
            "  4.25  no          2  yes   /p/c.jpg\n"
            "failed  -       -      -     /p/broken.jpg  (decode: not a JPEG)\n");
  // The failed row has an empty score and an empty group, but still says false twice, for cached
  // and for best.
  EXPECT_EQ(formatCsv(outcomes, true),
            "score,cached,group,best,path,error\n"
            "7.8125,false,1,true,\"/p/a,\"\"x\"\".jpg\",\n"
            "4.25,true,1,false,/p/b.jpg,\n"
            "4.25,false,2,true,/p/c.jpg,\n"
            ",false,,false,/p/broken.jpg,decode: not a JPEG\n");
  std::string json = formatJson(outcomes, summarize(outcomes, 1.5), true);
  EXPECT_NE(json.find("{\"path\":\"/p/b.jpg\",\"score\":4.25,\"cached\":true,\"group\":1,"
                      "\"best\":false}"),
            std::string::npos)
      << json;
  // A photo without a group gets null, not 0, and its error comes after the group keys.
  EXPECT_NE(json.find("\"score\":null,\"cached\":false,\"group\":null,\"best\":false,\"error\""),
            std::string::npos)
      << json;
}

}  // namespace

}  // namespace photo_scorer
