/*
 * Exercises sidecar writing for single photos and for a list of outcomes, in a temporary folder
 * made and removed around each fixture test. The tests prepare sidecars that are missing, empty,
 * hand-rated or not XMP, then look at the result and at the files left on disk. The naming rule
 * needs no files and is tested on strings.
 */
#include "client/rating_sidecars.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/common.h"

namespace photo_scorer {
namespace {

namespace fs = std::filesystem;

TEST(SidecarPath, NamedAfterThePhotoWithOrWithoutItsExtension) {
  struct Case {
    const char* photo;
    SidecarName name;
    const char* sidecar;
  };
  // The rows cover a name with two dots, which loses just its last extension, a dot in the
  // folder's name, which is left alone, and a name that is nothing but ".jpg".
  for (Case c : {Case{"/p/IMG_1.jpg", SidecarName::kPhotoNameAndXmp, "/p/IMG_1.jpg.xmp"},
                 Case{"/p/IMG_1.jpg", SidecarName::kStemAndXmp, "/p/IMG_1.xmp"},
                 Case{"/p/a.b.JPEG", SidecarName::kStemAndXmp, "/p/a.b.xmp"},
                 Case{"/p.d/photo", SidecarName::kStemAndXmp, "/p.d/photo.xmp"},
                 Case{"/p/.jpg", SidecarName::kPhotoNameAndXmp, "/p/.jpg.xmp"}}) {
    EXPECT_EQ(sidecarPath(c.photo, c.name), c.sidecar) << c.photo;
  }
}

class SidecarFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name make the folder unique among tests running at once; leftovers
    // under the same name are cleared before use.
    folder_ = fs::temp_directory_path() /
              ("rating_sidecars_test_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    photo_ = (folder_ / "photo.jpg").string();
    // These bytes need only come back unchanged after an update.
    write(photo_, "\xff\xd8 the photo's bytes");
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void write(const std::string& path, const std::string& text) {
    // The stream lives for this statement alone, so the file is complete when the function
    // returns.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) { return readFile(path).value_or("<none>"); }

  fs::path folder_;
  std::string photo_;
};

TEST_F(SidecarFiles, CreatesTheSidecarAndLeavesThePhotoAndFolderOtherwiseAlone) {
  auto change = writeRatingSidecar(photo_, 6.2, {});
  ASSERT_TRUE(change) << change.error().message();
  EXPECT_EQ(*change, RatingChange::kWritten);
  EXPECT_NE(read(photo_ + ".xmp").find(R"(xmp:Rating="4")"), std::string::npos);
  EXPECT_EQ(read(photo_), "\xff\xd8 the photo's bytes");
  // Counts everything in the folder, so a leftover temporary file would be noticed as a third
  // entry.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(SidecarFiles, ReplacedSidecarKeepsItsPermissions) {
  std::string sidecar = (folder_ / "photo.xmp").string();
  write(sidecar, "");
  // 0640 is set explicitly so that the mode checked below does not depend on the umask.
  ASSERT_EQ(::chmod(sidecar.c_str(), 0640), 0);
  SidecarSettings settings;
  settings.name = SidecarName::kStemAndXmp;
  ASSERT_TRUE(writeRatingSidecar(photo_, 8.0, settings));
  struct stat status {};
  ASSERT_EQ(::stat(sidecar.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_NE(read(sidecar).find(R"(xmp:Rating="5")"), std::string::npos);
}

TEST_F(SidecarFiles, SidecarThatIsNotXmpIsReportedAndKept) {
  std::string sidecar = photo_ + ".xmp";
  write(sidecar, "notes, not XMP");
  auto change = writeRatingSidecar(photo_, 5.0, {});
  ASSERT_FALSE(change);
  EXPECT_NE(change.error().message().find(sidecar), std::string::npos) << change.error().message();
  // Content that cannot be read as XMP has to survive the failed update byte for byte.
  EXPECT_EQ(read(sidecar), "notes, not XMP");
}

TEST_F(SidecarFiles, TallyCountsEachOutcomeAndSkipsFailedPhotos) {
  std::string handRated = (folder_ / "hand.jpg").string();
  // The rating 1 stands alone, without a score from this program, and so is taken as the user's
  // own.
  write(handRated + ".xmp", R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="1"/></rdf:RDF></x:xmpmeta>)");
  std::string unreadable = (folder_ / "bad.jpg").string();
  write(unreadable + ".xmp", "garbage");
  std::string failed = (folder_ / "failed.jpg").string();

  // A missing score marks a failed photo, which is to get no sidecar at all.
  auto scored = [](const std::string& path, std::optional<float> score) {
    PhotoOutcome outcome;
    outcome.path = path;
    outcome.score = score;
    return outcome;
  };
  SidecarTally tally = writeRatingSidecars({scored(photo_, 7.0f), scored(handRated, 7.0f),
                                            scored(unreadable, 7.0f), scored(failed, std::nullopt)},
                                           {});
  EXPECT_EQ(tally.written, 1u);
  EXPECT_EQ(tally.keptHandRatings, 1u);
  // Just the garbage sidecar is listed; failed.jpg, which has no score, is not a sidecar failure.
  ASSERT_EQ(tally.failures.size(), 1u);
  EXPECT_NE(tally.failures[0].find("bad.jpg.xmp"), std::string::npos);
  EXPECT_FALSE(fs::exists(failed + ".xmp"));
  EXPECT_EQ(formatSidecarTally(tally), "XMP sidecars: 1 rated, 1 hand-set rating kept, 1 failed");
}

}  // namespace
}  // namespace photo_scorer
