/*
 * Starts OrtRuntime on a real library and on a fake one, checking that success leaves an
 * environment and memory info, and that failure carries the expected message.
 */
#include "model/ort_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace photo_scorer {

namespace {

using testing::StartsWith;

const std::string kTestLibs = TEST_LIBS_DIR;

TEST(OrtRuntime, StartsOnTheRealLibrary) {
  Result<std::unique_ptr<OrtRuntime>> runtime = OrtRuntime::start(ORT_LIBRARY);
  ASSERT_TRUE(runtime) << runtime.error().message();
  EXPECT_NE((*runtime)->library().env(), nullptr);
  EXPECT_NE((*runtime)->library().memoryInfo(), nullptr);
}

// Only the start of the message is compared, because the text after it comes from strerror and
// varies by platform.
TEST(OrtRuntime, NullApiBaseIsAStartFailure) {
  Result<std::unique_ptr<OrtRuntime>> runtime =
      OrtRuntime::start(kTestLibs + "/libfake_ort_null_base" TEST_LIB_SUFFIX);
  ASSERT_FALSE(runtime);
  EXPECT_THAT(runtime.error().message(),
              StartsWith("Platform-specific initialization failed: Error calling OrtGetApiBase: "));
}

}  // namespace

}  // namespace photo_scorer
