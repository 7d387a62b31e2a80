/*
 * Wraps an error twice and checks that the text grows at the front while each cause keeps its
 * shorter text.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace photo_scorer {

TEST(ErrorTest, WrapKeepsCauseAndReadsAsContextThenCause) {
  Error inner("Missing ONNX data");
  // wrap adds no separator, so each context brings its own colon and space.
  Error middle = Error::wrap("Error creating C session: ", inner);
  Error outer = Error::wrap("Error creating dynamic session from m.onnx: ", middle);
  EXPECT_EQ(
      outer.message(),
      "Error creating dynamic session from m.onnx: Error creating C session: Missing ONNX data");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "Error creating C session: Missing ONNX data");
  ASSERT_NE(outer.cause()->cause(), nullptr);
  EXPECT_EQ(outer.cause()->cause()->message(), "Missing ONNX data");
  // inner was passed as a copy, so wrapping left it unchanged.
  EXPECT_EQ(inner.cause(), nullptr);
}

}  // namespace photo_scorer
