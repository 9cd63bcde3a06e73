#!/usr/bin/python3
"""Texo graphs that break the model interface, for the engines' error tests.

Usage:  /usr/bin/python3 make_faulty_models.py MODELS_DIR OUT_FILE KIND

Each replaces one graph of a working pair, so the runner gets that far before it fails. The
misnamed ones are refused before they are loaded; the others have the names the runner uses
and fail on what they return.

MODELS_DIR is tests/models (its make_models.py supplies the graph helpers). KIND is one of:
  encoder-misnamed    pixel_values -> "features" instead of last_hidden_state
  encoder-int64       last_hidden_state of 64-bit integers
  encoder-bool        last_hidden_state of booleans
  decoder-misnamed    "scores" instead of logits, and no input_ids
  decoder-rank0       logits of rank 0 (one float)
  decoder-empty       logits of shape [1, 0, width]
  encoder-unloadable  the encoder's names, but an operator no runtime has: it parses, and the
                      runtime refuses to load it
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    sys.path.insert(0, argv[1])
    from make_models import Graph, value

    path, kind = argv[2], argv[3]
    g = Graph()
    pixels = [value("pixel_values", TensorProto.FLOAT, [1, 3, "h", "w"])]
    pooled = lambda: g.op("AveragePool", ["pixel_values"], kernel_shape=[32, 32], strides=[32, 32])
    hidden = [value("encoder_hidden_states", TensorProto.FLOAT, [1, "l", "d"])]
    # The decoder's inputs as the runner feeds them, the ids consumed as a zero.
    fed = [value("input_ids", TensorProto.INT64, [1, "n"])] + hidden
    no_ids = lambda: g.op("Mul", [g.op("ReduceSum", [g.op("Cast", ["input_ids"], to=TensorProto.FLOAT)], keepdims=0),
                                  g.const(np.float32(0))])

    if kind == "encoder-misnamed":
        g.op("Identity", [pooled()], outputs=["features"])
        g.finish(kind, pixels, [value("features", TensorProto.FLOAT, [1, 3, "a", "b"])], path)
    elif kind in ("encoder-int64", "encoder-bool"):
        elem = TensorProto.INT64 if kind == "encoder-int64" else TensorProto.BOOL
        g.op("Cast", [pooled()], outputs=["last_hidden_state"], to=elem)
        g.finish(kind, pixels, [value("last_hidden_state", elem, [1, 3, "a", "b"])], path)
    elif kind == "decoder-misnamed":
        g.op("Identity", ["encoder_hidden_states"], outputs=["scores"])
        g.finish(kind, hidden, [value("scores", TensorProto.FLOAT, [1, "l", "d"])], path)
    elif kind == "decoder-rank0":
        total = g.op("ReduceSum", ["encoder_hidden_states"], keepdims=0)
        g.op("Add", [total, no_ids()], outputs=["logits"])
        g.finish(kind, fed, [value("logits", TensorProto.FLOAT, [])], path)
    elif kind == "decoder-empty":
        empty = g.op("Slice", ["encoder_hidden_states", g.const([0], dtype=np.int64), g.const([0], dtype=np.int64),
                               g.const([1], dtype=np.int64)])
        g.op("Add", [empty, no_ids()], outputs=["logits"])
        g.finish(kind, fed, [value("logits", TensorProto.FLOAT, [1, 0, "d"])], path)
    elif kind == "encoder-unloadable":
        # Written without the checker, which would refuse the operator as the runtime does.
        node = helper.make_node("QuillexNoSuchOp", ["pixel_values"], ["last_hidden_state"])
        graph = helper.make_graph([node], kind, pixels,
                                  [value("last_hidden_state", TensorProto.FLOAT, [1, "l", "d"])])
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
        model.ir_version = 8
        onnx.save(model, path)
    else:
        sys.stderr.write("make_faulty_models: unknown kind %r\n" % kind)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
