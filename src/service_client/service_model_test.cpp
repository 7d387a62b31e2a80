#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service_client/service_client.h"

namespace photo_scorer {
namespace {

TEST(ParseModelReply, ReadsWhatTheClientJudgesByAndLeavesTheRest) {
  auto fitting = parseModelReply(
      R"({"path":"m.onnx","sha256":"0123456789abcdef","loaded":true,"fits":true,"problems":[],)"
      R"("input":{"name":"input","type":"float","shape":[1,3,224,224]},)"
      R"("output":{"name":"predictions","type":"float","shape":[1,10]},"ratings":10,)"
      R"("orientation":false})"
      "\n");
  ASSERT_TRUE(fitting) << fitting.error().message();
  EXPECT_EQ(fitting->path, "m.onnx");
  EXPECT_TRUE(fitting->loaded);
  EXPECT_TRUE(fitting->fits);
  EXPECT_TRUE(fitting->problems.empty());
  EXPECT_FALSE(fitting->orientation);
  EXPECT_EQ(fitting->sha256, "0123456789abcdef");

  auto unloaded =
      parseModelReply(R"({"path":"/m/x \"y\".onnx","sha256":"","loaded":false,"fits":false,)"
                      R"("problems":["cannot open it"],"input":null,"output":null,"ratings":0,)"
                      R"("orientation":true})");
  ASSERT_TRUE(unloaded) << unloaded.error().message();
  EXPECT_EQ(unloaded->path, "/m/x \"y\".onnx");
  EXPECT_FALSE(unloaded->loaded);
  EXPECT_THAT(unloaded->problems, testing::ElementsAre("cannot open it"));
  EXPECT_TRUE(unloaded->orientation);
  EXPECT_EQ(unloaded->sha256, "");

  // A service that does not say its model's hash.
  auto unhashed =
      parseModelReply(R"({"path":"m","loaded":true,"fits":true,"problems":[],"orientation":true})");
  ASSERT_TRUE(unhashed) << unhashed.error().message();
  EXPECT_EQ(unhashed->sha256, "");
  EXPECT_TRUE(unhashed->orientation);
}

TEST(ParseModelReply, RefusesRepliesWithoutTheFieldsItNeeds) {
  for (const char* body : {
           "ok",
           "[]",
           R"({"loaded":true,"fits":true,"problems":[],"orientation":false})",
           R"({"path":"m","loaded":"yes","fits":true,"problems":[],"orientation":false})",
           R"({"path":"m","loaded":true,"fits":true,"problems":[1],"orientation":false})",
           R"({"path":"m","loaded":true,"fits":true,"problems":[]})",
           R"({"path":"m","sha256":7,"loaded":true,"fits":true,"problems":[],)"
           R"("orientation":false})",
       }) {
    auto parsed = parseModelReply(body);
    ASSERT_FALSE(parsed) << body;
    EXPECT_THAT(parsed.error().message(), testing::StartsWith("unreadable /model reply: "));
  }
}

TEST(ModelUnfit, NamesTheModelAndEveryReason) {
  struct Case {
    ServiceModel model;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {{"m.onnx", true, true, {}, true, ""}, std::nullopt},
      {{"m.onnx", false, false, {"Load model from m.onnx failed"}, true, ""},
       "the model 'm.onnx' could not be loaded: Load model from m.onnx failed"},
      {{"m.onnx", false, false, {}, true, ""}, "the model 'm.onnx' could not be loaded"},
      {{"/a/m.onnx",
        true,
        false,
        {"no input \"input\"", "the output is not a distribution"},
        false,
        ""},
       "the model '/a/m.onnx' does not fit: no input \"input\"; the output is not a distribution"},
  };
  for (const Case& c : cases) EXPECT_EQ(modelUnfit(c.model), c.message);
}

}  // namespace
}  // namespace photo_scorer
