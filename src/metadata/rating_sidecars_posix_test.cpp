/*
 * Runs the sidecar functions against real files and checks what is left on disk as well as what
 * they return. The fixture gives each test a fresh folder holding one photo, and helpers write,
 * read and stat files in it. Single updates go through updateRatingSidecar, whose result carries
 * an outcome or an error, while batches go through writeRatingSidecars, whose tally is compared
 * both by count and by its formatted text. Several tests build on state from an earlier call in
 * the same test, so their steps cannot be reordered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/common.h"
#include "metadata/metadata.h"
#include "platform/platform.h"
#include "support/jpeg_test_files.h"

namespace photo_scorer {
namespace {

namespace fs = std::filesystem;

// Only the last extension is dropped for the stem form, so "a.b.JPEG" becomes "a.b.xmp", and the
// dot in the folder "/p.d" is not taken for one. A name that is nothing but ".jpg" still gets
// ".xmp" appended whole.
TEST(SidecarPath, NamedAfterThePhotoWithOrWithoutItsExtension) {
  struct Case {
    const char* photo;
    SidecarName name;
    const char* sidecar;
  };
  for (Case c : {Case{"/p/IMG_1.jpg", SidecarName::kPhotoNameAndXmp, "/p/IMG_1.jpg.xmp"},
                 Case{"/p/IMG_1.jpg", SidecarName::kStemAndXmp, "/p/IMG_1.xmp"},
                 Case{"/p/a.b.JPEG", SidecarName::kStemAndXmp, "/p/a.b.xmp"},
                 Case{"/p.d/photo", SidecarName::kStemAndXmp, "/p.d/photo.xmp"},
                 Case{"/p/.jpg", SidecarName::kPhotoNameAndXmp, "/p/.jpg.xmp"}}) {
    EXPECT_EQ(sidecarPath(c.photo, c.name), c.sidecar) << c.photo;
  }
}

// The folder name holds the process id and the test name, so test processes running side by side
// do not touch each other's files.
class SidecarFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("rating_sidecars_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that ended without TearDown may have left a folder of this
    // name. Its files would upset the tests that count or look for files.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    photo_ = (folder_ / "photo.jpg").string();
    write(photo_, photoBytes());
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) { return readFile(path).value_or("<none>"); }
  // A photo without a rating of its own.
  static std::string photoBytes() {
    std::vector<std::uint8_t> bytes = readFixture("client_photos", "album/one.jpg");
    return std::string(bytes.begin(), bytes.end());
  }
  // An empty score stands for a photo that could not be scored.
  static PhotoOutcome scored(const std::string& path, std::optional<float> score) {
    PhotoOutcome outcome;
    outcome.filePath = path;
    outcome.score = score;
    return outcome;
  }
  // lstat does not follow a symbolic link, so the result describes the entry at `path` itself. The
  // check is EXPECT because ASSERT cannot leave a function that returns a value; on failure the
  // zeroed struct is returned.
  static struct stat statusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
  }

  fs::path folder_;
  std::string photo_;
};

TEST_F(SidecarFiles, CreatesTheSidecarAndLeavesThePhotoAndFolderOtherwiseAlone) {
  auto update = updateRatingSidecar(photo_, 6.2, {});
  ASSERT_TRUE(update) << update.error().message();
  EXPECT_EQ(update->outcome, SidecarOutcome::kRated);
  // Under the default settings 6.2 passes the thresholds 4, 5 and 6 but not 7, which makes 4
  // stars.
  EXPECT_NE(read(photo_ + ".xmp").find(R"(xmp:Rating="4")"), std::string::npos);
  EXPECT_EQ(read(photo_), photoBytes());
  // Two files are the photo and its sidecar, so a temporary file left behind by the write would
  // fail here.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(SidecarFiles, ReplacedSidecarKeepsItsPermissions) {
  std::string sidecar = (folder_ / "photo.xmp").string();
  // An empty sidecar is a valid start: it is filled in, not refused as unreadable.
  write(sidecar, "");
  // The mode is set explicitly because the one a new file gets depends on the umask. 0640 differs
  // from the usual 0644, so a replacement made with default permissions would normally show.
  ASSERT_EQ(::chmod(sidecar.c_str(), 0640), 0);
  SidecarSettings settings;
  settings.name = SidecarName::kStemAndXmp;
  ASSERT_TRUE(updateRatingSidecar(photo_, 8.0, settings));
  struct stat status {};
  ASSERT_EQ(::stat(sidecar.c_str(), &status), 0);
  // The mask drops the file type bits of st_mode and leaves the permission, set-id and sticky
  // bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_NE(read(sidecar).find(R"(xmp:Rating="5")"), std::string::npos);
}

TEST_F(SidecarFiles, SidecarThatIsNotXmpIsReportedAndKept) {
  std::string sidecar = photo_ + ".xmp";
  write(sidecar, "notes, not XMP");
  auto update = updateRatingSidecar(photo_, 5.0, {});
  ASSERT_FALSE(update);
  // The whole message is compared, so it must name both the sidecar and the photo it belongs to.
  EXPECT_EQ(update.error().message(),
            "sidecar '" + sidecar + "': not a readable XMP packet (photo '" + photo_ + "')");
  EXPECT_EQ(read(sidecar), "notes, not XMP");
}

TEST_F(SidecarFiles, TallyCountsEachOutcomeAndSkipsFailedPhotos) {
  // Only the sidecar of hand.jpg exists, not the photo. Its rating of 1 has no photoscorer:Rating
  // beside it, which marks it as set by hand.
  std::string handRated = (folder_ / "hand.jpg").string();
  write(handRated + ".xmp", R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="1"/></rdf:RDF></x:xmpmeta>)");
  std::string unreadable = (folder_ / "bad.jpg").string();
  write(unreadable + ".xmp", "garbage");
  std::string failed = (folder_ / "failed.jpg").string();

  std::string readOnly = (folder_ / "locked.jpg").string();
  write(readOnly, photoBytes());
  write(readOnly + ".xmp", "");
  // Mode 0444 takes write permission from the owner too. It is set after the write above, which
  // needs that permission.
  ASSERT_EQ(::chmod((readOnly + ".xmp").c_str(), 0444), 0);

  // Each photo takes a different path: newly rated, rated by hand, sidecar not XMP, sidecar
  // read-only, and no score at all.
  SidecarTally tally =
      writeRatingSidecars({scored(photo_, 7.0f), scored(handRated, 7.0f), scored(unreadable, 7.0f),
                           scored(readOnly, 7.0f), scored(failed, std::nullopt)},
                          {});
  EXPECT_EQ(tally.rated, 1u);
  EXPECT_EQ(tally.kept, 1u);
  EXPECT_EQ(tally.readOnly, 1u);
  EXPECT_EQ(tally.failed, 1u);
  // Problems come in the order of the photos passed in. The photo without a score adds none, and
  // the hand-set rating is no problem either.
  ASSERT_EQ(tally.problems.size(), 2u);
  EXPECT_NE(tally.problems[0].find("bad.jpg.xmp"), std::string::npos);
  EXPECT_EQ(tally.problems[1],
            "sidecar '" + readOnly + ".xmp': read-only, left unchanged (photo '" + readOnly + "')");
  // The read-only sidecar must still be there and still be empty.
  EXPECT_EQ(read(readOnly + ".xmp"), "");
  EXPECT_TRUE(tally.preview.empty());
  EXPECT_FALSE(fs::exists(failed + ".xmp"));
  // The noun follows the count: "1 hand-set rating" here, but "0 hand-set ratings" in the second
  // run below.
  EXPECT_EQ(formatSidecarTally(tally),
            "XMP sidecars: 1 rated, 0 unchanged, 1 hand-set rating kept, 1 read-only, 1 failed");

  // Nothing new: every sidecar is left alone, and says so.
  SidecarTally again = writeRatingSidecars({scored(photo_, 7.0f), scored(handRated, 7.0f)}, {});
  // The hand-rated photo counted as kept in the first run and counts as unchanged now, so the
  // tally tells what a run did and not who set the ratings.
  EXPECT_EQ(again.unchanged, 2u);
  EXPECT_EQ(formatSidecarTally(again),
            "XMP sidecars: 0 rated, 2 unchanged, 0 hand-set ratings kept, 0 read-only, 0 failed");
}

TEST_F(SidecarFiles, SidecarIsRewrittenOnlyWhenAValueChanges) {
  std::string sidecar = photo_ + ".xmp";
  ASSERT_TRUE(updateRatingSidecar(photo_, 6.2, {}));
  struct stat first = statusOf(sidecar);
  std::string text = read(sidecar);

  // Scores are stored with four decimals, so 6.20001 is written as "6.2000", the same text as 6.2,
  // and there is nothing to change.
  auto same = updateRatingSidecar(photo_, 6.20001, {});
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->outcome, SidecarOutcome::kUnchanged);
  struct stat second = statusOf(sidecar);
  // Two ways of rewriting are ruled out: replacing the file by a new one would normally change its
  // inode, and writing into it would change its modification time.
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_EQ(read(sidecar), text);

  auto rescored = updateRatingSidecar(photo_, 6.3, {});
  ASSERT_TRUE(rescored) << rescored.error().message();
  // 6.3 still gives 4 stars, so the changed score alone is enough for a rewrite, and the outcome
  // is still kRated.
  EXPECT_EQ(rescored->outcome, SidecarOutcome::kRated);
  EXPECT_NE(read(sidecar).find(R"(photoscorer:Score="6.3000")"), std::string::npos);
}

// The three photos cover a rating set by hand, no sidecar at all, and a rating of 0, which counts
// as unrated and may be replaced.
TEST_F(SidecarFiles, DryRunDecidesAndTellsButWritesNothing) {
  std::string handRated = (folder_ / "hand.jpg").string();
  write(handRated, photoBytes());
  const std::string handSidecar = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="3"/></rdf:RDF></x:xmpmeta>)";
  write(handRated + ".xmp", handSidecar);
  std::string unrated = (folder_ / "unrated.jpg").string();
  write(unrated, photoBytes());
  write(unrated + ".xmp", R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="0"/></rdf:RDF></x:xmpmeta>)");
  std::string unratedText = read(unrated + ".xmp");

  SidecarSettings settings;
  settings.dryRun = true;
  // With the default thresholds 7.5 gives 5 stars and 4.5 gives 2, the numbers that the preview
  // lines below must show.
  SidecarTally tally = writeRatingSidecars(
      {scored(handRated, 7.5f), scored(photo_, 7.5f), scored(unrated, 4.5f)}, settings);
  EXPECT_FALSE(fs::exists(photo_ + ".xmp"));
  EXPECT_EQ(read(handRated + ".xmp"), handSidecar);
  EXPECT_EQ(read(unrated + ".xmp"), unratedText);
  // One line for each photo, in the order passed in, with the old rating, the new one and the
  // reason where the old value alone would not explain it.
  EXPECT_EQ(tally.preview, (std::vector<std::string>{
                               "dry run: " + handRated + ": rating 3 kept (set by hand)",
                               "dry run: " + photo_ + ": rating none -> 5",
                               "dry run: " + unrated + ": rating 0 -> 2 (0 counts as unrated)",
                           }));
  // A dry run counts the two photos it would rate under "to rate", so the summary cannot be
  // mistaken for that of a real run.
  EXPECT_EQ(formatSidecarTally(tally),
            "XMP sidecars, dry run: 2 to rate, 0 unchanged, 1 hand-set rating to keep, "
            "0 read-only, 0 failed; nothing was written");
}

}  // namespace
}  // namespace photo_scorer
