// Start failures with the texts of Linux's loader.
#include <gtest/gtest.h>

#include "model/ort_runtime.h"

namespace photo_scorer {

namespace {

const std::string kTestLibs = TEST_LIBS_DIR;

// Each library gets one step further through OrtRuntime::start: the first cannot be loaded, the
// second lacks OrtGetApiBase, and the third gives no API table for the version asked for. The 2 in
// the last text is the constant kApiVersionMissing, not a number from the library.
TEST(OrtRuntime, StartFailuresCarryTheirTexts) {
  std::string missing = "/nonexistent/libonnxruntime.so";
  std::string noEntry = kTestLibs + "/libno_ort_entry.so";
  struct {
    std::string lib;
    std::string message;
    // The expected text one level down: the message without the prefix that platformError puts in
    // front.
    std::string cause;
  } cases[] = {
      {missing,
       "Platform-specific initialization failed: Error loading ONNX shared library \"" + missing +
           "\": " + missing + ": cannot open shared object file: No such file or directory",
       "Error loading ONNX shared library \"" + missing + "\": " + missing +
           ": cannot open shared object file: No such file or directory"},
      {noEntry,
       "Platform-specific initialization failed: Error finding OrtGetApiBase function in " +
           noEntry + ": " + noEntry + ": undefined symbol: OrtGetApiBase",
       "Error finding OrtGetApiBase function in " + noEntry + ": " + noEntry +
           ": undefined symbol: OrtGetApiBase"},
      {kTestLibs + "/libfake_ort_no_api.so",
       "Platform-specific initialization failed: Error setting ORT API base: 2",
       "Error setting ORT API base: 2"},
  };
  for (const auto& c : cases) {
    Result<std::unique_ptr<OrtRuntime>> runtime = OrtRuntime::start(c.lib);
    ASSERT_FALSE(runtime) << c.lib;
    EXPECT_EQ(runtime.error().message(), c.message);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(runtime.error().cause(), nullptr);
    EXPECT_EQ(runtime.error().cause()->message(), c.cause);
  }
}

}  // namespace

}  // namespace photo_scorer
