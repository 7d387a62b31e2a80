/*
 * Tests reads from things that are not regular files: a pipe fed by a second thread, and a folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/read_file.h"

namespace photo_scorer {

namespace {

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts it, so a misplaced chunk shows up.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(ReadFile, ReadsAPipeWhoseSizeIsUnknownUntilItsEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string bytes = patterned(200'000);
  // Writing needs its own thread: 200,000 bytes exceed a Linux pipe's usual capacity, so a lone
  // thread would block before reading.
  std::thread writer([&] {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t wrote =
          write(ends[1], bytes.data() + done, std::min<std::size_t>(1000, bytes.size() - done));
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    // The reader sees the end only once the write end is closed.
    close(ends[1]);
  });
  auto read = readToEnd(ends[0]);
  writer.join();
  close(ends[0]);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, bytes);
}

TEST(ReadFile, AFolderIsRefusedInTheSystemsWords) {
  auto folder = readFile(std::filesystem::temp_directory_path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Is a directory");
}

}  // namespace

}  // namespace photo_scorer
