// The JSON of "/model" for each kind of model description.
#include <gtest/gtest.h>

#include <string>

#include "scorer/scorer.h"
#include "service/handlers.h"

namespace photo_scorer {

namespace {

// A description with both tensors under the names the reply looks for and no problems; the next
// test but one changes it only where it has to differ.
ModelDescription fittingModel() {
  ModelDescription model;
  model.path = "m.onnx";
  model.sha256Prefix = "0123456789abcdef";
  model.loaded = true;
  model.signature.inputs = {{"input", "float", true, {1, 3, 224, 224}}};
  model.signature.outputs = {{"predictions", "float", true, {1, 10}}};
  model.ratings = 10;
  model.pictureScore = 5.5f;
  return model;
}

// Compares the whole text, so the order of the keys, the empty list for no problems and the
// closing newline are all fixed. pictureScore is set in the model yet has no key in the reply.
TEST(ModelReply, FittingModel) {
  EXPECT_EQ(encodeModelReply(fittingModel(), false),
            R"({"path":"m.onnx","sha256":"0123456789abcdef","loaded":true,"fits":true,)"
            R"("problems":[],"input":{"name":"input","type":"float","shape":[1,3,224,224]},)"
            R"("output":{"name":"predictions","type":"float","shape":[1,10]},"ratings":10,)"
            R"("orientation":false})"
            "\n");
}

TEST(ModelReply, ModelThatDoesNotFitNamesItsProblemsAndLacksItsInput) {
  ModelDescription model = fittingModel();
  model.path = "<m>.onnx";
  model.signature.inputs = {{"image", "float", true, {-1, 3, 224, 224}}};
  model.problems = {"it has no input named \"input\"", "second"};
  EXPECT_EQ(encodeModelReply(model, true),
            R"({"path":"\u003cm\u003e.onnx","sha256":"0123456789abcdef","loaded":true,)"
            R"("fits":false,"problems":["it has no input named \"input\"","second"],)"
            R"("input":null,"output":{"name":"predictions","type":"float","shape":[1,10]},)"
            R"("ratings":10,"orientation":true})"
            "\n");
}

// Only the path and the problem are set, so the rest shows the defaults: no key is dropped, and
// the missing values appear as "", false, null and 0.
TEST(ModelReply, ModelThatDidNotLoad) {
  ModelDescription model;
  model.path = "gone.onnx";
  model.problems = {"Error reading gone.onnx: No such file or directory"};
  EXPECT_EQ(encodeModelReply(model, false),
            R"({"path":"gone.onnx","sha256":"","loaded":false,"fits":false,)"
            R"("problems":["Error reading gone.onnx: No such file or directory"],)"
            R"("input":null,"output":null,"ratings":0,"orientation":false})"
            "\n");
}

}  // namespace

}  // namespace photo_scorer
