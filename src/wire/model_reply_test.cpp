// Both ends of "/model": what the service writes, and what the client reads of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wire/wire.h"

namespace photo_scorer {
namespace {

TEST(ReadModelReply, ReadsWhatTheClientJudgesByAndLeavesTheRest) {
  // Ends in a newline, as the service's replies do, and holds the tensors and the ratings, which
  // the reader skips to reach the orientation after them.
  auto fitting = readModelReply(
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
  EXPECT_EQ(fitting->sha256Prefix, "0123456789abcdef");

  // A model that did not load: the tensors are null, and the escaped quotation marks in the path
  // must come back decoded.
  auto unloaded =
      readModelReply(R"({"path":"/m/x \"y\".onnx","sha256":"","loaded":false,"fits":false,)"
                     R"("problems":["cannot open it"],"input":null,"output":null,"ratings":0,)"
                     R"("orientation":true})");
  ASSERT_TRUE(unloaded) << unloaded.error().message();
  EXPECT_EQ(unloaded->path, "/m/x \"y\".onnx");
  EXPECT_FALSE(unloaded->loaded);
  EXPECT_THAT(unloaded->problems, testing::ElementsAre("cannot open it"));
  EXPECT_TRUE(unloaded->orientation);
  EXPECT_EQ(unloaded->sha256Prefix, "");

  // A service that does not say its model's hash.
  auto unhashed =
      readModelReply(R"({"path":"m","loaded":true,"fits":true,"problems":[],"orientation":true})");
  ASSERT_TRUE(unhashed) << unhashed.error().message();
  EXPECT_EQ(unhashed->sha256Prefix, "");
  EXPECT_TRUE(unhashed->orientation);
}

TEST(ReadModelReply, RefusesRepliesWithoutTheFieldsItNeeds) {
  // In order: no JSON, an array in place of the object, no path, a string for a flag, a number
  // among the problems, no orientation, and a number for the hash. The last differs from a missing
  // hash, which is accepted.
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
    auto parsed = readModelReply(body);
    ASSERT_FALSE(parsed) << body;
    // Only the prefix is compared, because the rest is simdjson's own wording.
    EXPECT_THAT(parsed.error().message(), testing::StartsWith("unreadable /model reply: "));
  }
}

// Every field the client reads comes back as the service wrote it, whatever the
// texts hold, and the fields it does not read never stop it.
TEST(ModelReply, WhatTheServiceWritesTheClientReads) {
  // The first reply sets every field the test names. The second has texts full of characters that
  // need escapes, no input, which is written as null, and a tensor with an empty shape. The third
  // leaves nearly everything at its default. Designated initializers must follow the order in
  // which the members are declared, so a new field goes in at its place.
  const ModelReply replies[] = {
      {.path = "m.onnx",
       .sha256Prefix = "0123456789abcdef",
       .loaded = true,
       .fits = true,
       .input = ModelTensor{"input", "float", {-1, 3, 224, 224}},
       .output = ModelTensor{"predictions", "float", {1, 10}},
       .ratings = 10,
       .orientation = true},
      {.path = "/m/<\"x\" & y>\u2028\u00e9.onnx",
       .loaded = true,
       .fits = false,
       .problems = {"no input \"input\"", "line\nfeed and \\ tab\t"},
       .output = ModelTensor{"out", "not a tensor", {}},
       .ratings = 0,
       .orientation = false},
      {.path = "gone.onnx", .problems = {"Error reading gone.onnx: No such file or directory"}},
  };
  // The input, output and ratings are not compared, since the reader leaves them unset. Each check
  // prints the body, which shows whether the writer or the reader went wrong.
  for (const ModelReply& written : replies) {
    const std::string body = writeModelReply(written);
    Result<ModelReply> read = readModelReply(body);
    ASSERT_TRUE(read) << body << read.error().message();
    EXPECT_EQ(read->path, written.path) << body;
    EXPECT_EQ(read->sha256Prefix, written.sha256Prefix) << body;
    EXPECT_EQ(read->loaded, written.loaded) << body;
    EXPECT_EQ(read->fits, written.fits) << body;
    EXPECT_EQ(read->problems, written.problems) << body;
    EXPECT_EQ(read->orientation, written.orientation) << body;
  }
}

}  // namespace
}  // namespace photo_scorer
