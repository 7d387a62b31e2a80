"""Writes demo-quality.onnx: a small, explainable "technical quality" model.

Nothing in it is trained. From the normalised input it undoes the ImageNet
normalisation and measures four things on the 224 x 224 picture:

  sharpness      mean absolute Laplacian of the luminance (blur makes edges soft)
  exposure       how far the mean luminance lies from mid-grey, less the share of
                 clipped highlights and crushed shadows
  contrast       standard deviation of the luminance
  colourfulness  spread and strength of the opponent colours R-G and (R+G)/2-B

Each becomes a mark between 0 and 1; a weighted sum f gives the quality
q = 1 + 9 f, between 1 and 10. The output "predictions" is the distribution over
the ratings r = 1..10 given by softmax(-(r - q)^2), so its mean rating follows q.

Usage: make_demo_model.py [OUTPUT]   (default: demo-quality.onnx beside this script)
"""
import pathlib
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
IR_VERSION = 7

MEAN = [0.485, 0.456, 0.406]
STD = [0.229, 0.224, 0.225]
LUMA = [0.299, 0.587, 0.114]

# Where each mark reaches its scale (values of the picture in 0..1).
SHARPNESS_SCALE = 0.03  # mean |Laplacian| at which sharpness is 1 - 1/e
CONTRAST_FULL = 0.20  # luminance standard deviation for full marks
COLOURFULNESS_FULL = 0.30  # colourfulness for full marks
CLIPPED_HIGH = 0.97
CLIPPED_LOW = 0.03
WEIGHTS = {"sharpness": 0.40, "exposure": 0.25, "contrast": 0.20, "colourfulness": 0.15}


class Graph:
    """Collects nodes and constants; names are made unique by a counter."""

    def __init__(self):
        self.nodes = []
        self.initializers = []
        self.count = 0

    def name(self, stem):
        self.count += 1
        return f"{stem}_{self.count}"

    def const(self, value, shape=None, stem="c"):
        array = np.asarray(value, dtype=np.float32)
        if shape is not None:
            array = array.reshape(shape)
        out = self.name(stem)
        self.initializers.append(numpy_helper.from_array(array, out))
        return out

    def const_int64(self, values):
        out = self.name("shape")
        self.initializers.append(numpy_helper.from_array(np.asarray(values, dtype=np.int64), out))
        return out

    def op(self, op_type, inputs, stem=None, **attrs):
        out = self.name(stem or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out

    def mean(self, x, axes):
        return self.op("ReduceMean", [x], axes=axes, keepdims=1)


def build():
    g = Graph()
    scalar = [1, 1, 1, 1]

    # Back to RGB in 0..1.
    rgb = g.op("Add", [g.op("Mul", ["input", g.const(STD, [1, 3, 1, 1], "std")]),
                       g.const(MEAN, [1, 3, 1, 1], "mean")], stem="rgb")
    luma = g.op("Conv", [rgb, g.const(LUMA, [1, 3, 1, 1], "luma_weights")], stem="luma")

    # Sharpness: 1 - exp(-mean|Laplacian| / scale).
    laplacian = g.const([[0, 1, 0], [1, -4, 1], [0, 1, 0]], [1, 1, 3, 3], "laplacian_kernel")
    edges = g.mean(g.op("Abs", [g.op("Conv", [luma, laplacian])]), [1, 2, 3])
    sharpness = g.op("Sub", [g.const(1, scalar), g.op("Exp", [
        g.op("Mul", [edges, g.const(-1 / SHARPNESS_SCALE, scalar)])])], stem="sharpness")

    # Exposure: 1 at mid-grey, 0 at black or white, less twice the clipped share.
    mean_luma = g.mean(luma, [1, 2, 3])
    distance = g.op("Abs", [g.op("Sub", [mean_luma, g.const(0.5, scalar)])])
    high = g.mean(g.op("Cast", [g.op("Greater", [luma, g.const(CLIPPED_HIGH, scalar)])],
                       to=TensorProto.FLOAT), [1, 2, 3])
    low = g.mean(g.op("Cast", [g.op("Less", [luma, g.const(CLIPPED_LOW, scalar)])],
                      to=TensorProto.FLOAT), [1, 2, 3])
    exposure_raw = g.op("Sub", [g.const(1, scalar), g.op("Mul", [
        g.op("Add", [distance, g.op("Add", [high, low])]), g.const(2, scalar)])])
    exposure = g.op("Clip", [exposure_raw, g.const(0, []), g.const(1, [])], stem="exposure")

    # Contrast: standard deviation of the luminance.
    luma_square_mean = g.mean(g.op("Mul", [luma, luma]), [1, 2, 3])
    luma_variance = g.op("Relu", [g.op("Sub", [luma_square_mean,
                                               g.op("Mul", [mean_luma, mean_luma])])])
    contrast = g.op("Min", [g.op("Div", [g.op("Sqrt", [luma_variance]),
                                         g.const(CONTRAST_FULL, scalar)]),
                            g.const(1, scalar)], stem="contrast")

    # Colourfulness (Hasler and Suesstrunk): spread plus 0.3 x strength of the
    # opponent colours.
    opponent = g.op("Conv", [rgb, g.const([[1, -1, 0], [0.5, 0.5, -1]], [2, 3, 1, 1], "opponent")])
    opponent_mean = g.mean(opponent, [2, 3])
    opponent_variance = g.op("Relu", [g.op("Sub", [
        g.mean(g.op("Mul", [opponent, opponent]), [2, 3]),
        g.op("Mul", [opponent_mean, opponent_mean])])])
    two = g.const(2, scalar)
    spread = g.op("Sqrt", [g.op("Mul", [g.mean(opponent_variance, [1]), two])])
    strength = g.op("Sqrt", [g.op("Mul", [
        g.mean(g.op("Mul", [opponent_mean, opponent_mean]), [1]), two])])
    colourfulness_raw = g.op("Add", [spread, g.op("Mul", [strength, g.const(0.3, scalar)])])
    colourfulness = g.op("Min", [g.op("Div", [colourfulness_raw, g.const(COLOURFULNESS_FULL, scalar)]),
                                 g.const(1, scalar)], stem="colourfulness")

    # Quality q = 1 + 9 * weighted sum of the marks.
    marks = {"sharpness": sharpness, "exposure": exposure, "contrast": contrast,
             "colourfulness": colourfulness}
    total = None
    for key, weight in WEIGHTS.items():
        term = g.op("Mul", [marks[key], g.const(weight, scalar)])
        total = term if total is None else g.op("Add", [total, term])
    quality = g.op("Add", [g.const(1, scalar), g.op("Mul", [total, g.const(9, scalar)])])
    quality = g.op("Reshape", [quality, g.const_int64([1, 1])], stem="quality")

    # predictions = softmax over -(r - q)^2 for r = 1..10.
    ratings = g.const(np.arange(1, 11), [1, 10], "ratings")
    gap = g.op("Sub", [ratings, quality])
    logits = g.op("Neg", [g.op("Mul", [gap, gap])])
    g.nodes.append(helper.make_node("Softmax", [logits], ["predictions"], axis=1))

    graph = helper.make_graph(
        g.nodes, "demo_quality",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 224, 224])],
        [helper.make_tensor_value_info("predictions", TensorProto.FLOAT, [1, 10])],
        g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="photo-scorer make_demo_model.py",
                              producer_version="1")
    model.ir_version = IR_VERSION
    model.doc_string = ("Technical quality from sharpness, exposure, contrast and "
                        "colourfulness; no training.")
    onnx.checker.check_model(model, full_check=True)
    return model


def main():
    default = pathlib.Path(__file__).resolve().parent / "demo-quality.onnx"
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    out.parent.mkdir(parents=True, exist_ok=True)
    data = build().SerializeToString()
    # Written whole and then renamed, so a reader never sees half a model.
    tmp = out.with_name(out.name + ".tmp")
    tmp.write_bytes(data)
    tmp.replace(out)


if __name__ == "__main__":
    main()
