/*
 * Checks that a score file's path depends on the model's bytes alone, with small files in a
 * temporary folder named after the process id, so that test processes running together do not
 * share it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "service_client/service_client.h"

namespace fs = std::filesystem;

namespace photo_scorer {
namespace {

TEST(ModelCachePath, NamedFromTheModelsBytesNotItsName) {
  fs::path folder = fs::temp_directory_path() / ("model-cache-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The temporary stream closes as the statement ends, so the bytes are written before the file is
  // hashed.
  std::ofstream(folder / "a.onnx", std::ios::binary) << "abc";
  std::ofstream(folder / "b.onnx", std::ios::binary) << "abc";
  std::ofstream(folder / "c.onnx", std::ios::binary) << "abd";
  // The SHA-256 of "abc" is ba7816bf8f01cfea414140de5dae2223...
  auto a = modelScoreFilePath("/cache", (folder / "a.onnx").string());
  auto b = modelScoreFilePath("/cache", (folder / "b.onnx").string());
  auto c = modelScoreFilePath("/cache", (folder / "c.onnx").string());
  auto missing = modelScoreFilePath("/cache", (folder / "none.onnx").string());
  // Removed before the checks, since a failed ASSERT returns at once and would leave the folder
  // behind.
  fs::remove_all(folder);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, "/cache/scores-ba7816bf8f01cfea-upright.sqlite");
  EXPECT_EQ(*b, *a);
  EXPECT_NE(*c, *a);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "cannot read '" + (folder / "none.onnx").string() + "': No such file or directory");
}

}  // namespace
}  // namespace photo_scorer
