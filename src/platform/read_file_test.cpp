/*
 * Checks readFile on files in a temporary folder, comparing contents byte for byte and the missing
 * file's message word for word.
 */
#include "platform/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace photo_scorer {

namespace {

namespace fs = std::filesystem;

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // Index 0 gives 0 but index 256 gives 1793, which is 1 as a byte, so neighbouring blocks of 256
  // differ.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

class ReadFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Refers into dir_, which must therefore stay declared before it.
  const fs::path& root_ = dir_.path();
};

// Sizes around the step by which a buffer of unknown size grows.
TEST_F(ReadFileTest, ReadsRegularFilesOfAnySize) {
  for (std::size_t size : {0, 1, 65535, 65536, 65537, 300'000}) {
    std::string bytes = patterned(size);
    fs::path path = root_ / "file";
    // The unnamed stream closes at the end of this statement, so the bytes are flushed before
    // readFile opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto read = readFile(path.string());
    ASSERT_TRUE(read) << size << ": " << read.error().message();
    EXPECT_EQ(*read, bytes) << size;
  }
}

TEST_F(ReadFileTest, FailuresAreInTheSystemsWords) {
  auto missing = readFile((root_ / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
}

}  // namespace

}  // namespace photo_scorer
