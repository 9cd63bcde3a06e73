#!/usr/bin/python3
"""Builds the small ONNX models that the tests and benchmarks run.

Usage:  /usr/bin/python3 make_models.py OUT_DIR < requests.json

requests.json is a list of objects, each with "kind" and "file" (written into OUT_DIR) and the
options of its kind below. Run with the system interpreter: it has Debian's python3-onnx.

Every model consumes every input it declares, so a caller that forgets an input fails.

kind "ort-kinds": the binding's own kit.
    inputs  x float [r, c], ids int64 [n], mask bool [m]
    outputs doubled = 2x (float [r, c]), next_ids = ids + 1 (int64 [n]), flipped = not mask
            (bool [m]), total = sum of x (float, rank 0), nothing = the first 0 rows of x
            (float [0, c]), as_double = ids as double (element type 11)

kind "texo-encoder": the fast engine's image encoder.
    input  pixel_values float [1, 3, S, S]; output last_hidden_state float [1, (S/32)^2, width]
    options: width (default 8), real (default false: a 32x32 average pool and a projection;
    true: a 32x32 patch convolution with random weights and a layer norm)

kind "texo-decoder": the fast engine's merged decoder, emitting chosen token ids.
    inputs  input_ids int64 [1, n], encoder_hidden_states float [1, L, width],
            use_cache_branch bool [1], past_key_values.{0,1}.{decoder,encoder}.{key,value}
            float [1, 16, P, 24]
    output  logits float [1, n, vocab]; with real, also present.{0,1}.{decoder,encoder}.{key,value}
    options:
      sequences: one list of token ids per canvas side (default one list for every side).
          At sequence length n the last position's logits are +10 at ids[min(n - 1, len - 1)]
          and -10 elsewhere: the decoder emits the ids in order, then repeats the last one
          (end a list with 2 to stop). Which list is used follows the encoder length L.
      canvases: the canvas sides the lists belong to (default [384, 512, 640]); the list of
          side S serves L = (S/32)^2, a larger L takes the next list.
      vocab: vocabulary size (default the largest id + 1, at least 3)
      width: encoder width (default 8)
      real: a two-layer transformer decoder of width `width`, 16 heads of 24, feed-forward
          1536, 1027 positions, random weights, whose logits are added at 1/1000 scale (so the
          chosen ids still win while the run costs what the real one costs)
    The decoder also checks what the runner feeds it: input_ids must be the start id 0 followed
    by the ids emitted so far, use_cache_branch false, the past tensors all zero with P = 1 for
    "decoder" and P = L for "encoder". When any check fails it emits the end id 2, so a
    runner that feeds the wrong thing gets its text cut short.

kind "ppformulanet": the mixed engine's single graph, whose output is chosen token ids.
    input x float [N, 1, 384, 384]; output fetch_name_0 int64 [1, len(ids)]
    options: ids (required), output (the output name, default "fetch_name_0")

Weights are drawn from a fixed seed, so the same request gives the same file.
"""

import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
IR_VERSION = 8
START_ID = 0
END_ID = 2
HEADS = 16
HEAD_DIM = 24
LAYERS = 2
FEED_FORWARD = 1536
POSITIONS = 1027
EXPECTED_IDS = 1100  # longer than any decode (512 steps at most)


class Graph:
    """Collects nodes and initializers with unique names."""

    def __init__(self, seed=0):
        self.nodes = []
        self.inits = []
        self.count = 0
        self.rng = np.random.default_rng(seed)

    def name(self, hint):
        self.count += 1
        return "%s_%d" % (hint, self.count)

    def const(self, value, hint="c", dtype=None):
        array = np.asarray(value, dtype=dtype)
        n = self.name(hint)
        self.inits.append(numpy_helper.from_array(array, n))
        return n

    def random(self, shape, hint="w", scale=0.02):
        return self.const(self.rng.standard_normal(shape).astype(np.float32) * scale, hint)

    def op(self, op_type, inputs, hint=None, outputs=None, **attrs):
        outs = outputs or [self.name(hint or op_type.lower())]
        self.nodes.append(helper.make_node(op_type, inputs, outs, **attrs))
        return outs[0] if len(outs) == 1 else outs

    def finish(self, name, inputs, outputs, path):
        graph = helper.make_graph(self.nodes, name, inputs, outputs, self.inits)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                                  producer_name="quillex-tests")
        model.ir_version = IR_VERSION
        onnx.checker.check_model(model)
        tmp = path + ".part"
        onnx.save(model, tmp)
        os.replace(tmp, path)


def value(name, elem, dims):
    return helper.make_tensor_value_info(name, elem, dims)


# ---------------------------------------------------------------------------------------------
# The binding's kit


def ort_kinds(req, path):
    g = Graph()
    g.op("Mul", ["x", g.const(np.float32(2))], outputs=["doubled"])
    g.op("Add", ["ids", g.const(np.int64(1))], outputs=["next_ids"])
    g.op("Not", ["mask"], outputs=["flipped"])
    g.op("ReduceSum", ["x"], outputs=["total"], keepdims=0)
    g.op("Slice", ["x", g.const([0], dtype=np.int64), g.const([0], dtype=np.int64),
                   g.const([0], dtype=np.int64)], outputs=["nothing"])
    g.op("Cast", ["ids"], outputs=["as_double"], to=TensorProto.DOUBLE)
    g.finish("ort_kinds",
             [value("x", TensorProto.FLOAT, ["r", "c"]), value("ids", TensorProto.INT64, ["n"]),
              value("mask", TensorProto.BOOL, ["m"])],
             [value("doubled", TensorProto.FLOAT, ["r", "c"]),
              value("next_ids", TensorProto.INT64, ["n"]),
              value("flipped", TensorProto.BOOL, ["m"]),
              value("total", TensorProto.FLOAT, []),
              value("nothing", TensorProto.FLOAT, [0, "c"]),
              value("as_double", TensorProto.DOUBLE, ["n"])],
             path)


# ---------------------------------------------------------------------------------------------
# Texo


def texo_encoder(req, path):
    width = int(req.get("width", 8))
    real = bool(req.get("real", False))
    g = Graph(seed=1)
    if real:
        patches = g.op("Conv", ["pixel_values", g.random([width, 3, 32, 32], "patch_w"),
                                g.random([width], "patch_b")], kernel_shape=[32, 32], strides=[32, 32])
        flat = g.op("Reshape", [patches, g.const([1, width, -1], dtype=np.int64)])
        tokens = g.op("Transpose", [flat], perm=[0, 2, 1])
        g.op("LayerNormalization", [tokens, g.const(np.ones(width, np.float32)),
                                    g.const(np.zeros(width, np.float32))],
             outputs=["last_hidden_state"], axis=-1)
    else:
        pooled = g.op("AveragePool", ["pixel_values"], kernel_shape=[32, 32], strides=[32, 32])
        flat = g.op("Reshape", [pooled, g.const([1, 3, -1], dtype=np.int64)])
        tokens = g.op("Transpose", [flat], perm=[0, 2, 1])
        g.op("MatMul", [tokens, g.random([3, width], "proj", scale=1.0)], outputs=["last_hidden_state"])
    g.finish("texo_encoder",
             [value("pixel_values", TensorProto.FLOAT, ["batch_size", 3, "height", "width"])],
             [value("last_hidden_state", TensorProto.FLOAT, ["batch_size", "encoder_sequence_length", width])],
             path)


def past_names():
    for layer in range(LAYERS):
        for part in ("decoder", "encoder"):
            for kind in ("key", "value"):
                yield layer, part, kind, "past_key_values.%d.%s.%s" % (layer, part, kind)


def scalar_at(g, vector, index):
    return g.op("Gather", [vector, g.const(np.int64(index))], axis=0)


def as_flag(g, boolean):
    """bool tensor -> float scalar 1.0 when any element is true."""
    return g.op("ReduceMax", [g.op("Cast", [boolean], to=TensorProto.FLOAT)], keepdims=0)


def attention(g, x, memory, width, causal_mask=None, present=None):
    """Multi-head attention of x over memory; returns the projected result and K, V."""
    def heads(t, hint):
        shaped = g.op("Reshape", [t, g.const([1, -1, HEADS, HEAD_DIM], dtype=np.int64)], hint)
        return g.op("Transpose", [shaped], perm=[0, 2, 1, 3])

    def project(t, hint):
        return g.op("Add", [g.op("MatMul", [t, g.random([width, width], hint)]),
                            g.random([width], hint + "_b")])

    q = heads(project(x, "q"), "q")
    k = heads(project(memory, "k"), "k")
    v = heads(project(memory, "v"), "v")
    if present:
        g.op("Identity", [k], outputs=[present[0]])
        g.op("Identity", [v], outputs=[present[1]])
    scores = g.op("Mul", [g.op("MatMul", [q, g.op("Transpose", [k], perm=[0, 1, 3, 2])]),
                          g.const(np.float32(1.0 / np.sqrt(HEAD_DIM)))])
    if causal_mask is not None:
        scores = g.op("Add", [scores, causal_mask])
    weights = g.op("Softmax", [scores], axis=-1)
    mixed = g.op("Transpose", [g.op("MatMul", [weights, v])], perm=[0, 2, 1, 3])
    merged = g.op("Reshape", [mixed, g.const([1, -1, width], dtype=np.int64)])
    return project(merged, "o")


def layer_norm(g, x, width):
    return g.op("LayerNormalization", [x, g.const(np.ones(width, np.float32)),
                                       g.const(np.zeros(width, np.float32))], axis=-1)


def gelu(g, x):
    erf = g.op("Erf", [g.op("Mul", [x, g.const(np.float32(1 / np.sqrt(2)))])])
    return g.op("Mul", [g.op("Mul", [x, g.const(np.float32(0.5))]),
                        g.op("Add", [erf, g.const(np.float32(1))])])


def transformer_logits(g, ids, n, encoder, width, vocab):
    """A real-size decoder stack: returns [1, n, vocab] logits."""
    x = g.op("Gather", [g.random([vocab, width], "embed"), ids], axis=0)  # [1, n, w]
    positions = g.op("Range", [g.const(np.int64(0)), n, g.const(np.int64(1))])
    x = g.op("Add", [x, g.op("Gather", [g.random([POSITIONS, width], "pos"), positions], axis=0)])
    square = g.op("Concat", [g.op("Unsqueeze", [n, g.const([0], dtype=np.int64)]),
                             g.op("Unsqueeze", [n, g.const([0], dtype=np.int64)])], axis=0)
    ones = g.op("ConstantOfShape", [square], value=helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0]))
    mask = g.op("Mul", [g.op("Trilu", [ones, g.const(np.int64(1))], upper=1), g.const(np.float32(-1e9))])
    for layer in range(LAYERS):
        p = "present.%d." % layer
        h = layer_norm(g, x, width)
        x = g.op("Add", [x, attention(g, h, h, width, mask, (p + "decoder.key", p + "decoder.value"))])
        x = g.op("Add", [x, attention(g, layer_norm(g, x, width), encoder, width, None,
                                      (p + "encoder.key", p + "encoder.value"))])
        h = layer_norm(g, x, width)
        h = gelu(g, g.op("Add", [g.op("MatMul", [h, g.random([width, FEED_FORWARD], "ff1")]),
                                 g.random([FEED_FORWARD], "ff1_b")]))
        h = g.op("Add", [g.op("MatMul", [h, g.random([FEED_FORWARD, width], "ff2")]), g.random([width], "ff2_b")])
        x = g.op("Add", [x, h])
    return g.op("MatMul", [layer_norm(g, x, width), g.random([width, vocab], "lm_head")])


def texo_decoder(req, path):
    canvases = [int(s) for s in req.get("canvases", [384, 512, 640])]
    sequences = [[int(i) for i in seq] for seq in req.get("sequences", [[END_ID]])]
    if not sequences or any(not seq for seq in sequences):
        raise ValueError("texo-decoder: every sequence needs at least one id")
    if len(sequences) > len(canvases):
        raise ValueError("texo-decoder: more sequences than canvases")
    width = int(req.get("width", 8))
    real = bool(req.get("real", False))
    biggest = max(max(seq) for seq in sequences)
    vocab = int(req.get("vocab", max(biggest + 1, 3)))
    if biggest >= vocab or min(min(seq) for seq in sequences) < 0:
        raise ValueError("texo-decoder: ids must lie in [0, vocab)")

    rows = max(len(seq) for seq in sequences)
    table = np.full((len(sequences), rows, vocab), -10.0, np.float32)
    expected = np.zeros((len(sequences), EXPECTED_IDS), np.int64)
    for k, seq in enumerate(sequences):
        padded = seq + [seq[-1]] * (rows - len(seq))
        for j, token in enumerate(padded):
            table[k, j, token] = 10.0
        emitted = padded + [seq[-1]] * (EXPECTED_IDS - 1 - rows)
        expected[k] = [START_ID] + emitted[:EXPECTED_IDS - 1]
    end_row = np.full((vocab,), -10.0, np.float32)
    end_row[END_ID] = 10.0

    g = Graph(seed=2)
    ids = "input_ids"
    n = scalar_at(g, g.op("Shape", [ids]), 1)
    length = scalar_at(g, g.op("Shape", ["encoder_hidden_states"]), 1)

    # Which list: the number of canvas lengths below L (the last list serves everything larger).
    if len(sequences) > 1:
        bounds = [(s // 32) ** 2 for s in canvases[:len(sequences) - 1]]
        above = g.op("Cast", [g.op("Greater", [length, g.const(bounds, dtype=np.int64)])], to=TensorProto.INT64)
        k = g.op("ReduceSum", [above], keepdims=0)
    else:
        k = g.const(np.int64(0))

    # Row min(j, rows - 1) of the chosen table for every position j.
    positions = g.op("Range", [g.const(np.int64(0)), n, g.const(np.int64(1))])
    clamped = g.op("Min", [positions, g.const(np.int64(rows - 1))])
    chosen = g.op("Gather", [g.op("Gather", [g.const(table), k], axis=0), clamped], axis=0)  # [n, V]

    # The checks: one flag per broken rule, any of them selects the end id.
    flags = []
    want = g.op("Slice", [g.op("Gather", [g.const(expected), k], axis=0), g.const([0], dtype=np.int64),
                          g.op("Unsqueeze", [n, g.const([0], dtype=np.int64)]), g.const([0], dtype=np.int64)])
    flat_ids = g.op("Reshape", [ids, g.const([-1], dtype=np.int64)])
    flags.append(as_flag(g, g.op("Not", [g.op("Equal", [flat_ids, want])])))
    flags.append(g.op("Cast", [g.op("Reshape", ["use_cache_branch", g.const([], dtype=np.int64)])],
                      to=TensorProto.FLOAT))
    flags.append(as_flag(g, g.op("IsNaN", ["encoder_hidden_states"])))
    for _, part, _, name in past_names():
        p = scalar_at(g, g.op("Shape", [name]), 2)
        wanted = g.const(np.int64(1)) if part == "decoder" else length
        flags.append(g.op("Cast", [g.op("Not", [g.op("Equal", [p, wanted])])], to=TensorProto.FLOAT))
        # Max of |x| over an empty tensor is not defined: pad with one zero first.
        magnitude = g.op("Concat", [g.op("Reshape", [g.op("Abs", [name]), g.const([-1], dtype=np.int64)]),
                                    g.const([0.0], dtype=np.float32)], axis=0)
        flags.append(g.op("Cast", [g.op("Greater", [g.op("ReduceMax", [magnitude], keepdims=0),
                                                    g.const(np.float32(0))])], to=TensorProto.FLOAT))
    broken = flags[0]
    for f in flags[1:]:
        broken = g.op("Max", [broken, f])

    # logits = chosen * (1 - broken) + end_row * broken
    keep = g.op("Sub", [g.const(np.float32(1)), broken])
    mixed = g.op("Add", [g.op("Mul", [chosen, keep]), g.op("Mul", [g.const(end_row), broken])])
    forced = g.op("Unsqueeze", [mixed, g.const([0], dtype=np.int64)])  # [1, n, V]

    outputs = [value("logits", TensorProto.FLOAT, ["batch_size", "decoder_sequence_length", vocab])]
    if real:
        raw = transformer_logits(g, ids, n, "encoder_hidden_states", width, vocab)
        g.op("Add", [forced, g.op("Mul", [raw, g.const(np.float32(1e-3))])], outputs=["logits"])
        for layer, part, kind, _ in past_names():
            seq = "decoder_sequence_length" if part == "decoder" else "encoder_sequence_length"
            outputs.append(value("present.%d.%s.%s" % (layer, part, kind), TensorProto.FLOAT,
                                 ["batch_size", HEADS, seq, HEAD_DIM]))
    else:
        g.op("Identity", [forced], outputs=["logits"])

    inputs = [value("input_ids", TensorProto.INT64, ["batch_size", "decoder_sequence_length"]),
              value("encoder_hidden_states", TensorProto.FLOAT, ["batch_size", "encoder_sequence_length", width])]
    for _, part, _, name in past_names():
        seq = "past_decoder_sequence_length" if part == "decoder" else "encoder_sequence_length_out"
        inputs.append(value(name, TensorProto.FLOAT, ["batch_size", HEADS, seq, HEAD_DIM]))
    inputs.append(value("use_cache_branch", TensorProto.BOOL, [1]))
    g.finish("texo_decoder", inputs, outputs, path)


# ---------------------------------------------------------------------------------------------
# PP-FormulaNet


def ppformulanet(req, path):
    ids = [int(i) for i in req["ids"]]
    output = req.get("output", "fetch_name_0")
    g = Graph()
    # 0 x the sum of the picture, so the input is required and a NaN in it shows.
    zero = g.op("Cast", [g.op("Mul", [g.op("ReduceSum", ["x"], keepdims=0), g.const(np.float32(0))])],
                to=TensorProto.INT64)
    g.op("Add", [g.const(np.array([ids], dtype=np.int64).reshape(1, len(ids))), zero], outputs=[output])
    g.finish("ppformulanet",
             [value("x", TensorProto.FLOAT, ["batch", 1, 384, 384])],
             [value(output, TensorProto.INT64, [1, len(ids)])],
             path)


KINDS = {
    "ort-kinds": ort_kinds,
    "texo-encoder": texo_encoder,
    "texo-decoder": texo_decoder,
    "ppformulanet": ppformulanet,
}


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    requests = json.load(sys.stdin)
    os.makedirs(out_dir, exist_ok=True)
    for req in requests:
        kind = req.get("kind")
        if kind not in KINDS:
            sys.stderr.write("make_models: unknown kind %r\n" % (kind,))
            return 2
        name = req.get("file", "")
        if not name or os.path.basename(name) != name:
            sys.stderr.write("make_models: %s needs a plain file name\n" % kind)
            return 2
        KINDS[kind](req, os.path.join(out_dir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
