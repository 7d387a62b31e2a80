/*
 * Runs readSidecarFile() and replaceSidecarFile() against real files, links and a FIFO in a folder
 * made anew for each test. Most tests read first and hand the result to the replacement, since the
 * identity found by the read decides whether a sidecar is replaced or created. They then check the
 * error text, the content, the permissions or owner, and the folder's listing, where a leftover
 * temporary file would show up.
 */
#include "platform/sidecar_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/common.h"
#include "platform/platform.h"

namespace photo_scorer {
namespace {

namespace fs = std::filesystem;

class SidecarFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("sidecar_file_test_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that was cut short may have left a folder of this name.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    sidecar_ = (folder_ / "photo.jpg.xmp").string();
    photo_ = (folder_ / "photo.jpg").string();
    write(photo_, "photo");
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void write(const std::string& path, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next step looks at it.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) { return readFile(path).value_or("<none>"); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    // A directory is listed in no set order, and the tests compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path folder_;
  std::string sidecar_;
  // Only a new sidecar made by root looks at it.
  std::string photo_;
};

TEST_F(SidecarFileTest, RefusesWhatARenameWouldHarmOrWhatIsNoSidecar) {
  std::string target = (folder_ / "elsewhere.xmp").string();
  write(target, "<x/>");
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so both paths are passed in.
    void (*make)(const std::string& sidecar, const std::string& target);
    const char* reason;
  };
  const Case cases[] = {
      {"symbolic link", [](const std::string& s, const std::string& t) { fs::create_symlink(t, s); },
       "a symbolic link"},
      {"dangling symbolic link",
       [](const std::string& s, const std::string& t) { fs::create_symlink(t + ".gone", s); },
       "a symbolic link"},
      {"hard link", [](const std::string& s, const std::string& t) { fs::create_hard_link(t, s); },
       "2 hard links"},
      {"folder", [](const std::string& s, const std::string&) { fs::create_directory(s); },
       "cannot read: not a regular file"},
      {"FIFO", [](const std::string& s, const std::string&) { ::mkfifo(s.c_str(), 0600); },
       "cannot read: not a regular file"},
      {"over the size limit",
       [](const std::string& s, const std::string&) {
         write(s, "");
         // One byte over the limit, set by size alone; the refusal comes from lstat()'s size,
         // before the file is opened.
         fs::resize_file(s, kMaxSidecarBytes + 1);
       },
       "larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not what it names, so the target survives for the next case. It
    // also brings the target's link count back to 1 after the hard link case.
    fs::remove_all(sidecar_);
    c.make(sidecar_, target);
    auto existing = readSidecarFile(sidecar_);
    ASSERT_FALSE(existing);
    EXPECT_EQ(existing.error().message(), c.reason);
  }
  // Neither the refusals nor the clearing away of the links touched the file they named.
  EXPECT_EQ(read(target), "<x/>");
}

TEST_F(SidecarFileTest, ReadsASidecarUpToTheLimitAndFindsNoneWhenMissing) {
  auto none = readSidecarFile(sidecar_);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(none->identity);
  EXPECT_EQ(none->text, "");

  write(sidecar_, "");
  // Exactly the limit is still accepted: the read buffer has one byte more than the limit, so end
  // of file is met before the buffer is full.
  fs::resize_file(sidecar_, kMaxSidecarBytes);
  auto full = readSidecarFile(sidecar_);
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(full->text.size(), kMaxSidecarBytes);
}

TEST_F(SidecarFileTest, ReplacementKeepsPermissionsAndLeavesNoOtherFile) {
  write(sidecar_, "old");
  // The temporary file starts as 0600, so 0640 and 0604 come out right only if the old permissions
  // are put on it.
  for (mode_t permissions : {0640, 0604, 0600}) {
    ASSERT_EQ(::chmod(sidecar_.c_str(), permissions), 0);
    // Read afresh on each pass, because the rename puts a different inode at the path and the
    // previous identity would no longer match.
    auto existing = readSidecarFile(sidecar_);
    ASSERT_TRUE(existing) << existing.error().message();
    EXPECT_FALSE(existing->readOnly());
    ASSERT_TRUE(replaceSidecarFile(sidecar_, "new", *existing, photo_));
    struct stat status {};
    ASSERT_EQ(::stat(sidecar_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, permissions);
    EXPECT_EQ(read(sidecar_), "new");
  }
  ASSERT_EQ(::chmod(sidecar_.c_str(), 0444), 0);
  // Judged from the owner's write bit and not by trying to write, so it holds for root too.
  EXPECT_TRUE(readSidecarFile(sidecar_)->readOnly());
  EXPECT_EQ(names(), (std::vector<std::string>{"photo.jpg", "photo.jpg.xmp"}));
}

TEST_F(SidecarFileTest, OwnerAndGroupAreKeptOrTheNewOneTakesThePhotosAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  write(sidecar_, "old");
  // Root is exempt from the refusal of other users' sidecars, so the read below still succeeds.
  ASSERT_EQ(::chown(sidecar_.c_str(), 1234, 5678), 0);
  auto existing = readSidecarFile(sidecar_);
  ASSERT_TRUE(existing) << existing.error().message();
  ASSERT_TRUE(replaceSidecarFile(sidecar_, "new", *existing, photo_));
  struct stat status {};
  ASSERT_EQ(::stat(sidecar_.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 1234u);
  EXPECT_EQ(status.st_gid, 5678u);

  // The ids differ from the first pair, so the new sidecar's owner can only have come from the
  // photo.
  ASSERT_EQ(::chown(photo_.c_str(), 4321, 8765), 0);
  std::string other = (folder_ / "other.xmp").string();
  auto none = readSidecarFile(other);
  ASSERT_TRUE(none);
  ASSERT_TRUE(replaceSidecarFile(other, "new", *none, photo_));
  ASSERT_EQ(::stat(other.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 8765u);
}

TEST_F(SidecarFileTest, FileAtTheOldFixedTemporaryNameIsNeverWrittenThrough) {
  std::string target = (folder_ / "precious").string();
  write(target, "precious");
  // Both planted names begin as a temporary name does, but end in "new" and "link" where a real
  // one has 12 random characters. Writing through either would change "precious".
  fs::create_hard_link(target, folder_ / ".photo.jpg.xmp.photo-scorer-new");
  fs::create_symlink(target, folder_ / ".photo.jpg.xmp.photo-scorer-link");
  auto existing = readSidecarFile(sidecar_);
  ASSERT_TRUE(existing);
  ASSERT_TRUE(replaceSidecarFile(sidecar_, "new", *existing, photo_));
  EXPECT_EQ(read(target), "precious");
  EXPECT_EQ(read(sidecar_), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{".photo.jpg.xmp.photo-scorer-link",
                                               ".photo.jpg.xmp.photo-scorer-new", "photo.jpg",
                                               "photo.jpg.xmp", "precious"}));
}

TEST_F(SidecarFileTest, SidecarThatChangedSinceItWasReadIsLeftAlone) {
  write(sidecar_, "old");
  auto existing = readSidecarFile(sidecar_);
  ASSERT_TRUE(existing);
  std::string other = (folder_ / "other").string();
  write(other, "someone else's");
  // Both files existed at once, so their inodes differ, and the rename leaves the path with one
  // that does not match the identity read earlier.
  ASSERT_EQ(::rename(other.c_str(), sidecar_.c_str()), 0);
  auto replaced = replaceSidecarFile(sidecar_, "new", *existing, photo_);
  ASSERT_FALSE(replaced);
  // putInPlace() supplies the reason and replaceSidecarFile() puts "cannot write: " before it.
  EXPECT_EQ(replaced.error().message(), "cannot write: it changed while it was being rewritten");
  EXPECT_EQ(read(sidecar_), "someone else's");

  auto none = readSidecarFile((folder_ / "new.xmp").string());
  ASSERT_TRUE(none);
  // The read found no sidecar, so a file now at that path makes the replacement fail.
  write((folder_ / "new.xmp").string(), "appeared");
  auto created = replaceSidecarFile((folder_ / "new.xmp").string(), "new", *none, photo_);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message(), "cannot write: it appeared while it was being written");
  EXPECT_EQ(read((folder_ / "new.xmp").string()), "appeared");
  // Both failed replacements removed their temporary files, and "other" was renamed away.
  EXPECT_EQ(names(), (std::vector<std::string>{"new.xmp", "photo.jpg", "photo.jpg.xmp"}));
}

}  // namespace
}  // namespace photo_scorer
