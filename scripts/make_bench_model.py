"""Makes the NIMA-shaped model of the scorer benchmark: a MobileNetV2 backbone
(batch norm folded into the convolutions), its 1000-way classifier layer and a
10-way softmax rating head, with seeded random weights. About 3.5 M parameters
and 300 M multiply-adds for one 224 x 224 photo; input "input" 1x3x224x224,
output "predictions" 1x10.

Usage: make_bench_model.py OUTPUT.onnx
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
IR_VERSION = 8
# (expansion, output channels, repeats, first stride) of MobileNetV2.
BLOCKS = [(1, 16, 1, 1), (6, 24, 2, 2), (6, 32, 3, 2), (6, 64, 4, 2),
          (6, 96, 3, 1), (6, 160, 3, 2), (6, 320, 1, 1)]


class Builder:
    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.nodes = []
        self.weights = []
        self.params = 0
        self.macs = 0
        self.count = 0

    def name(self, kind):
        self.count += 1
        return f"{kind}{self.count}"

    def weight(self, array):
        tensor_name = self.name("w")
        self.weights.append(numpy_helper.from_array(array.astype(np.float32), tensor_name))
        self.params += array.size
        return tensor_name

    def conv(self, x, c_in, c_out, size, stride, groups, hw, relu6):
        fan_in = c_in // groups * size * size
        w = self.rng.normal(0.0, np.sqrt(2.0 / fan_in), (c_out, c_in // groups, size, size))
        b = np.zeros(c_out)
        out = self.name("conv")
        self.nodes.append(helper.make_node(
            "Conv", [x, self.weight(w), self.weight(b)], [out], kernel_shape=[size, size],
            strides=[stride, stride], pads=[size // 2] * 4, group=groups))
        hw = (hw + stride - 1) // stride
        self.macs += hw * hw * c_out * fan_in
        if relu6:
            clipped = self.name("relu6")
            self.nodes.append(helper.make_node("Clip", [out, "zero", "six"], [clipped]))
            out = clipped
        return out, hw

    def dense(self, x, n_in, n_out):
        w = self.rng.normal(0.0, np.sqrt(1.0 / n_in), (n_in, n_out))
        out = self.name("dense")
        self.nodes.append(helper.make_node(
            "Gemm", [x, self.weight(w), self.weight(np.zeros(n_out))], [out]))
        self.macs += n_in * n_out
        return out


def build():
    b = Builder(seed=20261215)
    x, hw = b.conv("input", 3, 32, 3, 2, 1, 224, True)
    c_in = 32
    for expansion, c_out, repeats, first_stride in BLOCKS:
        for r in range(repeats):
            stride = first_stride if r == 0 else 1
            hidden = c_in * expansion
            y, y_hw = x, hw
            if expansion != 1:
                y, y_hw = b.conv(y, c_in, hidden, 1, 1, 1, y_hw, True)
            y, y_hw = b.conv(y, hidden, hidden, 3, stride, hidden, y_hw, True)
            y, y_hw = b.conv(y, hidden, c_out, 1, 1, 1, y_hw, False)
            if stride == 1 and c_in == c_out:
                added = b.name("add")
                b.nodes.append(helper.make_node("Add", [x, y], [added]))
                y = added
            x, hw, c_in = y, y_hw, c_out
    x, hw = b.conv(x, c_in, 1280, 1, 1, 1, hw, True)
    b.nodes.append(helper.make_node("GlobalAveragePool", [x], ["pooled"]))
    b.nodes.append(helper.make_node("Flatten", ["pooled"], ["features"]))
    logits = b.dense(b.dense("features", 1280, 1000), 1000, 10)
    b.nodes.append(helper.make_node("Softmax", [logits], ["predictions"], axis=1))

    constants = [numpy_helper.from_array(np.array(0.0, np.float32), "zero"),
                 numpy_helper.from_array(np.array(6.0, np.float32), "six")]
    graph = helper.make_graph(
        b.nodes, "nima_bench",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 224, 224])],
        [helper.make_tensor_value_info("predictions", TensorProto.FLOAT, [1, 10])],
        initializer=b.weights + constants)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="photo-scorer bench")
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    return model, b.params, b.macs


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    model, params, macs = build()
    onnx.save(model, sys.argv[1])
    print(f"{sys.argv[1]}: {params / 1e6:.2f} M parameters, {macs / 1e6:.0f} M multiply-adds",
          file=sys.stderr)


if __name__ == "__main__":
    main()
