/*
 * Checks the escaped text of a tag, of an ampersand with both quotes, and of UTF-8, which passes
 * through unchanged.
 */
#include "common/html_text.h"

#include <gtest/gtest.h>

namespace photo_scorer {
namespace {

TEST(EscapeHtml, WritesEveryMarkupCharacterAsAReference) {
  EXPECT_EQ(escapeHtml("<img src=x onerror=alert(1)>.jpg"),
            "&lt;img src=x onerror=alert(1)&gt;.jpg");
  EXPECT_EQ(escapeHtml("a&b\"c'd"), "a&amp;b&#34;c&#39;d");
  EXPECT_EQ(escapeHtml("caf\xc3\xa9 plain"), "caf\xc3\xa9 plain");
}

}  // namespace
}  // namespace photo_scorer
