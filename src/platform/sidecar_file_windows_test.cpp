/*
 * Checks on Windows that a sidecar is created, replaced and refused as its file attributes and
 * identity demand. Each test works in its own TempDir, reads the sidecar and, where it writes,
 * passes that read on to replaceSidecarFile(). Counting the folder's entries shows whether a
 * temporary file was left behind.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace photo_scorer {

namespace fs = std::filesystem;

namespace {

std::string contentOf(const std::string& path) { return readFile(path).value_or("<none>"); }

std::size_t entriesIn(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(SidecarFileWindows, ReplacedWholeInPlaceLeavingNoOtherFile) {
  TempDir dir;
  // The two escaped bytes are é in UTF-8, so the name comes through only if paths are converted as
  // UTF-8 and not by the system's code page.
  std::string sidecar = utf8FromPath(dir.path() / pathFromUtf8("caf\xC3\xA9.jpg.xmp"));
  // The first pass finds no sidecar and creates one; the second replaces it.
  for (const char* text : {"<first/>", "<second version/>"}) {
    auto read = readSidecarFile(sidecar);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_TRUE(replaceSidecarFile(sidecar, text, *read, ""));
    EXPECT_EQ(contentOf(sidecar), text);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
  auto again = readSidecarFile(sidecar);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->readOnly());
  EXPECT_EQ(again->text, "<second version/>");
}

TEST(SidecarFileWindows, ReadOnlyAttributeMakesItReadOnly) {
  TempDir dir;
  std::string sidecar = utf8FromPath(dir.path() / "a.xmp");
  std::ofstream(pathFromUtf8(sidecar), std::ios::binary) << "<x/>";
  ASSERT_TRUE(SetFileAttributesW(pathFromUtf8(sidecar).c_str(), FILE_ATTRIBUTE_READONLY));
  auto read = readSidecarFile(sidecar);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->readOnly());
  // Windows refuses plain deletion of a read-only file, which would hinder clearing the folder.
  SetFileAttributesW(pathFromUtf8(sidecar).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SidecarFileWindows, SidecarThatChangedOrAppearedIsLeftAlone) {
  TempDir dir;
  std::string sidecar = utf8FromPath(dir.path() / "a.xmp");
  auto none = readSidecarFile(sidecar);
  ASSERT_TRUE(none);
  std::ofstream(pathFromUtf8(sidecar), std::ios::binary) << "<theirs/>";
  Status appeared = replaceSidecarFile(sidecar, "<mine/>", *none, "");
  ASSERT_FALSE(appeared);
  EXPECT_EQ(appeared.error().message(), "cannot write: it appeared while it was being written");

  auto read = readSidecarFile(sidecar);
  ASSERT_TRUE(read);
  std::string other = utf8FromPath(dir.path() / "b.xmp");
  std::ofstream(pathFromUtf8(other), std::ios::binary) << "<other/>";
  // Puts a file with another index at the path, so it no longer matches the identity in `read`.
  fs::rename(pathFromUtf8(other), pathFromUtf8(sidecar));
  Status changed = replaceSidecarFile(sidecar, "<mine/>", *read, "");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(), "cannot write: it changed while it was being rewritten");
  EXPECT_EQ(contentOf(sidecar), "<other/>");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(SidecarFileWindows, FolderIsNoSidecar) {
  TempDir dir;
  // The sidecar is opened with backup semantics, which lets a folder open, so it is refused by its
  // attribute and not by a failed open.
  fs::create_directory(dir.path() / "a.xmp");
  auto read = readSidecarFile(utf8FromPath(dir.path() / "a.xmp"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "cannot read: not a regular file");
}

}  // namespace

}  // namespace photo_scorer
