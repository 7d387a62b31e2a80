#include "common/control_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace photo_scorer {

namespace {

TEST(ControlCharactersTest, EscapesControlsAndKeepsEverythingElse) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"IMG_0001.jpg", "IMG_0001.jpg"},
      // Printable UTF-8, backslashes and quotes stay as they are.
      {"C:\\Photos\\Été\\café \"1\".jpg", "C:\\Photos\\Été\\café \"1\".jpg"},
      {"a\nforged line", "a\\x0aforged line"},
      {"\r\t\v", "\\x0d\\x09\\x0b"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x1b[2J", "\\x1b[2J"},
      {"del\x7f", "del\\x7f"},
      // C1 controls written in UTF-8: NEL and CSI.
      {"\xc2\x85next", "\\u0085next"},
      {"\xc2\x9b" "2J", "\\u009b2J"},
      // U+00A0 follows the C1 range and is not a control.
      {"\xc2\xa0", "\xc2\xa0"},
      // A lone byte of the C1 range, not UTF-8, is what an 8-bit terminal obeys.
      {"\x9b" "2J", "\\x9b2J"},
      // Other bytes that are not UTF-8 are left as they are.
      {"caf\xe9", "caf\xe9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeControlCharacters(c.text), c.want) << c.want;
  }
}

}  // namespace

}  // namespace photo_scorer
