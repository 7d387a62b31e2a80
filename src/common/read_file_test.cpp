/*
 * Checks that readFile and readToEnd return exactly the bytes that were written, from regular
 * files and from a pipe, and that failures carry the system's error text. The tests share a
 * fixture that makes a fresh temporary folder before each one and removes it afterwards. Contents
 * come from a position-dependent pattern, so a lost, repeated or misplaced block shows up as a
 * mismatch.
 */
#include "common/read_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace photo_scorer {

namespace {

namespace fs = std::filesystem;

// The product alone repeats every 256 bytes; i / 251 shifts later blocks, so byte 65536 is 5 while
// byte 0 is 0.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "read-file-XXXXXX").string();
    // mkdtemp replaces the X's in place, so root_ can be taken only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

// Sizes around the step by which a buffer of unknown size grows.
TEST_F(ReadFileTest, ReadsRegularFilesOfAnySize) {
  for (std::size_t size : {0, 1, 65535, 65536, 65537, 300'000}) {
    std::string bytes = patterned(size);
    fs::path path = root_ / "file";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto read = readFile(path.string());
    ASSERT_TRUE(read) << size << ": " << read.error().message();
    EXPECT_EQ(*read, bytes) << size;
  }
}

TEST_F(ReadFileTest, ReadsAPipeWhoseSizeIsUnknownUntilItsEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string bytes = patterned(200'000);
  std::thread writer([&] {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t wrote =
          write(ends[1], bytes.data() + done, std::min<std::size_t>(1000, bytes.size() - done));
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    // The reader sees the end of the pipe only once the write end is closed.
    close(ends[1]);
  });
  auto read = readToEnd(ends[0]);
  writer.join();
  close(ends[0]);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, bytes);
}

TEST_F(ReadFileTest, FailuresAreInTheSystemsWords) {
  auto missing = readFile((root_ / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  auto folder = readFile(root_.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Is a directory");
}

}  // namespace

}  // namespace photo_scorer
