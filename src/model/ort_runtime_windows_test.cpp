// Start failures with the texts of Windows' loader, whose wording (and Wine's)
// varies: the parts that the program adds are checked whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/ort_runtime.h"

namespace photo_scorer {

namespace {

using testing::StartsWith;

const std::string kTestLibs = TEST_LIBS_DIR;

TEST(OrtRuntime, StartFailuresCarryTheLoadersTexts) {
  std::string missing = kTestLibs + "/missing/onnxruntime.dll";
  std::string noEntry = kTestLibs + "/libno_ort_entry.dll";
  struct {
    std::string lib;
    std::string start;
  } cases[] = {
      {missing, "Error loading ONNX shared library \"" + missing + "\": " + missing + ": "},
      {noEntry, "Error finding OrtGetApiBase function in " + noEntry + ": "},
  };
  for (const auto& c : cases) {
    Result<std::unique_ptr<OrtRuntime>> runtime = OrtRuntime::start(c.lib);
    ASSERT_FALSE(runtime) << c.lib;
    EXPECT_THAT(runtime.error().message(),
                StartsWith("Platform-specific initialization failed: " + c.start));
    ASSERT_NE(runtime.error().cause(), nullptr);
    EXPECT_THAT(runtime.error().cause()->message(), StartsWith(c.start));
  }
  Result<std::unique_ptr<OrtRuntime>> noFunction = OrtRuntime::start(noEntry);
  ASSERT_FALSE(noFunction);
  EXPECT_THAT(noFunction.error().message(), testing::EndsWith(": OrtGetApiBase"));
}

}  // namespace

}  // namespace photo_scorer
