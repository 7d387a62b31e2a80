// A model path that names a folder, which Linux opens and refuses to read.
#include <gtest/gtest.h>

#include "model/model.h"
#include "support/ort_test_support.h"

namespace photo_scorer {

namespace {

TEST(ModelSession, FolderIsNoModelFile) {
  Result<ModelSession> session = ModelSession::open(sharedRuntime(), FIXTURES_DIR "/models");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message(), "Error reading " FIXTURES_DIR "/models: Is a directory");
}

}  // namespace

}  // namespace photo_scorer
