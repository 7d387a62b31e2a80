/*
 * Checks the Windows forms of the score file's path and of the default cache folder: parts joined
 * by a backslash, and wide paths turned into UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/platform.h"
#include "service_client/service_client.h"
#include "support/temp_dir.h"

namespace photo_scorer {
namespace {

TEST(ModelCachePath, InTheFolderJoinedByABackslash) {
  TempDir dir;
  std::ofstream(dir.path() / "a.onnx", std::ios::binary) << "abc";
  // The SHA-256 of "abc" is ba7816bf8f01cfea414140de5dae2223...
  auto a = modelScoreFilePath("C:\\cache", utf8FromPath(dir.path() / "a.onnx"));
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(*a, "C:\\cache\\scores-ba7816bf8f01cfea-upright.sqlite");
}

TEST(DefaultCacheFolder, BelowLocalAppData) {
  // Read as wide characters so that a user name outside the ANSI code page is kept.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(defaultCacheFolder(), utf8FromPath(local) + "\\photo-scorer");
}

}  // namespace
}  // namespace photo_scorer
