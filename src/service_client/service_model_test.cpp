/*
 * Checks modelUnfit against a table of hand-built replies, with no service running; whole messages
 * are compared, so a change to its wording or punctuation must be made here too.
 */
#include <gtest/gtest.h>

#include "service_client/service_client.h"
#include "wire/wire.h"

namespace photo_scorer {
namespace {

TEST(ModelUnfit, NamesTheModelAndEveryReason) {
  struct Case {
    ModelReply model;
    std::optional<std::string> message;
  };
  // Rows two and three have both flags false and expect "could not be loaded", which holds only
  // while `loaded` is tested before `fits`. Without problems the message ends with no colon.
  const Case cases[] = {
      {{.path = "m.onnx", .loaded = true, .fits = true, .orientation = true}, std::nullopt},
      {{.path = "m.onnx",
        .loaded = false,
        .fits = false,
        .problems = {"Load model from m.onnx failed"},
        .orientation = true},
       "the model 'm.onnx' could not be loaded: Load model from m.onnx failed"},
      {{.path = "m.onnx", .loaded = false, .fits = false, .orientation = true},
       "the model 'm.onnx' could not be loaded"},
      {{.path = "/a/m.onnx",
        .loaded = true,
        .fits = false,
        .problems = {"no input \"input\"", "the output is not a distribution"},
        .orientation = false},
       "the model '/a/m.onnx' does not fit: no input \"input\"; the output is not a distribution"},
  };
  for (const Case& c : cases) EXPECT_EQ(modelUnfit(c.model), c.message);
}

}  // namespace
}  // namespace photo_scorer
