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
    outputs logits float [1, n, vocab]; with cache, also present.{0,1}.{decoder,encoder}.{key,value}
    options:
      sequences: one list of token ids per canvas side (default one list for every side).
          The logits at position j (the start id at 0) are +10 at ids[min(j, len - 1)] and -10
          elsewhere: the decoder emits the ids in order, then repeats the last one (end a list
          with 2 to stop). Which list is used follows the encoder length L.
      canvases: the canvas sides the lists belong to (default [384, 512, 640]); the list of
          side S serves L = (S/32)^2, a larger L takes the next list.
      vocab: vocabulary size (default the largest id + 1, at least 3)
      width: encoder width (default 8)
      cache: (default true) a cache branch as in the published merged decoder. With
          use_cache_branch true the past decoder states are those of the P positions before
          input_ids and are returned extended by them; the past encoder states are returned as
          fed. With it false the past tensors are placeholders and the states are computed
          from the ids and the encoder output. Both give the same logits.
      real: a two-layer transformer decoder of width `width`, 16 heads of 24, feed-forward
          1536, 1027 positions, random weights, whose logits are added at 1/1000 scale (so the
          chosen ids still win while the run costs what the real one costs)
    The decoder also checks what the runner feeds it and emits the end id 2 when a check fails,
    so a runner that feeds the wrong thing gets its text cut short. Without the cache
    (use_cache_branch false, the only choice when `cache` is false): input_ids the start id 0
    followed by the ids emitted so far, the past tensors all zero with P = 1 for "decoder" and
    P = L for "encoder". With it: input_ids the one id emitted last, the past states those
    returned by the run before (markers in head 0 name each state's layer, kind, positions and
    ids, so zero, stale or swapped states fail).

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
    """bool tensor -> float scalar 1.0 when any element is true (0.0 for an empty one)."""
    flat = g.op("Reshape", [g.op("Cast", [boolean], to=TensorProto.FLOAT), g.const([-1], dtype=np.int64)])
    return g.op("ReduceMax", [g.op("Concat", [flat, g.const([0.0], dtype=np.float32)], axis=0)], keepdims=0)


def differs(g, a, b):
    """1.0 when the vectors a and b (same length) differ anywhere."""
    return as_flag(g, g.op("Not", [g.op("Equal", [a, b])]))


def any_of(g, flags):
    result = flags[0]
    for f in flags[1:]:
        result = g.op("Max", [result, f])
    return result


def one_hot_channel(channel):
    """[1, 16, 1, 24] with 1 at head 0, `channel`: where the cache markers live."""
    unit = np.zeros((1, HEADS, 1, HEAD_DIM), np.float32)
    unit[0, 0, 0, channel] = 1.0
    return unit


# The cache markers: head 0 of every key and value tensor carries, in its last two channels,
# the position (+1) and the id (+1) it was made from, times a factor of its layer and kind;
# encoder tensors carry -factor instead of an id. The decoder reads them back from the past
# tensors it is fed, so a runner that feeds stale, swapped or zero states is caught. Attention
# never sees these channels: queries and attention outputs are masked there.
MARK_POS = HEAD_DIM - 2
MARK_ID = HEAD_DIM - 1


def marker_factor(layer, kind):
    return float(1 + 2 * layer + (1 if kind == "value" else 0))


def heads(g, t):
    shaped = g.op("Reshape", [t, g.const([1, -1, HEADS, HEAD_DIM], dtype=np.int64)])
    return g.op("Transpose", [shaped], perm=[0, 2, 1, 3])


def merge_heads(g, t, width):
    mixed = g.op("Transpose", [t], perm=[0, 2, 1, 3])
    return g.op("Reshape", [mixed, g.const([1, -1, width], dtype=np.int64)])


def attend(g, q, k, v, keep, mask=None):
    """Scaled dot-product attention over heads; marker channels masked out of q and the result."""
    scores = g.op("Mul", [g.op("MatMul", [g.op("Mul", [q, keep]), g.op("Transpose", [k], perm=[0, 1, 3, 2])]),
                          g.const(np.float32(1.0 / np.sqrt(HEAD_DIM)))])
    if mask is not None:
        scores = g.op("Add", [scores, mask])
    weights = g.op("Softmax", [scores], axis=-1)
    return g.op("Mul", [g.op("MatMul", [weights, v]), keep])


def layer_norm(g, x, width):
    return g.op("LayerNormalization", [x, g.const(np.ones(width, np.float32)),
                                       g.const(np.zeros(width, np.float32))], axis=-1)


def gelu(g, x):
    erf = g.op("Erf", [g.op("Mul", [x, g.const(np.float32(1 / np.sqrt(2)))])])
    return g.op("Mul", [g.op("Mul", [x, g.const(np.float32(0.5))]),
                        g.op("Add", [erf, g.const(np.float32(1))])])


class Linear:
    """A projection with random weights, usable from the main graph and its branches."""

    def __init__(self, g, rows, cols, hint):
        self.w = g.random([rows, cols], hint)
        self.b = g.random([cols], hint + "_b")

    def __call__(self, g, x):
        return g.op("Add", [g.op("MatMul", [x, self.w]), self.b])


def branch(g, name, build, count):
    """An If branch: the nodes `build` adds (initializers stay in the main graph)."""
    saved, g.nodes = g.nodes, []
    results = build()
    outputs = []
    for r in results[:count]:
        out = g.op("Identity", [r], name)
        outputs.append(helper.make_tensor_value_info(out, TensorProto.FLOAT, None))
    nodes, g.nodes = g.nodes, saved
    return helper.make_graph(nodes, g.name(name), [], outputs)


def texo_decoder(req, path):
    canvases = [int(s) for s in req.get("canvases", [384, 512, 640])]
    sequences = [[int(i) for i in seq] for seq in req.get("sequences", [[END_ID]])]
    if not sequences or any(not seq for seq in sequences):
        raise ValueError("texo-decoder: every sequence needs at least one id")
    if len(sequences) > len(canvases):
        raise ValueError("texo-decoder: more sequences than canvases")
    width = int(req.get("width", 8))
    real = bool(req.get("real", False))
    cache = bool(req.get("cache", True))
    biggest = max(max(seq) for seq in sequences)
    vocab = int(req.get("vocab", max(biggest + 1, 3)))
    if biggest >= vocab or min(min(seq) for seq in sequences) < 0:
        raise ValueError("texo-decoder: ids must lie in [0, vocab)")
    if real and width % HEADS:
        raise ValueError("texo-decoder: a real decoder's width must split into %d heads" % HEADS)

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
    i64 = lambda v: g.const(np.int64(v))
    vec = lambda t: g.op("Unsqueeze", [t, g.const([0], dtype=np.int64)])
    n = scalar_at(g, g.op("Shape", [ids]), 1)
    length = scalar_at(g, g.op("Shape", ["encoder_hidden_states"]), 1)
    flat_ids = g.op("Reshape", [ids, g.const([-1], dtype=np.int64)])

    # With the cache the new ids follow the P positions of the past decoder states.
    if cache:
        cached = g.op("Reshape", ["use_cache_branch", g.const([], dtype=np.int64)])
        past_length = scalar_at(g, g.op("Shape", ["past_key_values.0.decoder.key"]), 2)
        offset = g.op("Mul", [past_length, g.op("Cast", [cached], to=TensorProto.INT64)])
    else:
        offset = i64(0)
    total = g.op("Add", [offset, n])
    positions = g.op("Range", [offset, total, i64(1)])

    # Which list: the number of canvas lengths below L (the last list serves everything larger).
    if len(sequences) > 1:
        bounds = [(s // 32) ** 2 for s in canvases[:len(sequences) - 1]]
        above = g.op("Cast", [g.op("Greater", [length, g.const(bounds, dtype=np.int64)])], to=TensorProto.INT64)
        k = g.op("ReduceSum", [above], keepdims=0)
    else:
        k = i64(0)
    want = g.op("Gather", [g.const(expected), k], axis=0)

    # Row min(j, rows - 1) of the chosen table for every position j.
    clamped = g.op("Min", [positions, i64(rows - 1)])
    chosen = g.op("Gather", [g.op("Gather", [g.const(table), k], axis=0), clamped], axis=0)  # [n, V]

    def past_length_of(name):
        return scalar_at(g, g.op("Shape", [name]), 2)

    # What a runner without the cache feeds: the whole prefix and zero placeholders.
    def plain_checks():
        flags = [differs(g, flat_ids, g.op("Slice", [want, g.const([0], dtype=np.int64), vec(n),
                                                      g.const([0], dtype=np.int64)]))]
        if not cache:
            flags.append(g.op("Cast", [g.op("Reshape", ["use_cache_branch", g.const([], dtype=np.int64)])],
                              to=TensorProto.FLOAT))
        for _, part, _, name in past_names():
            wanted = i64(1) if part == "decoder" else length
            flags.append(g.op("Cast", [g.op("Not", [g.op("Equal", [past_length_of(name), wanted])])],
                              to=TensorProto.FLOAT))
            flags.append(as_flag(g, g.op("Greater", [g.op("Abs", [name]), g.const(np.float32(0))])))
        return [any_of(g, flags)]

    # What a runner with the cache feeds: the newest id alone, and the states of the last run.
    def cache_checks():
        def channel(name, c):
            sliced = g.op("Slice", [name, g.const([0, c], dtype=np.int64), g.const([1, c + 1], dtype=np.int64),
                                    g.const([1, 3], dtype=np.int64)])
            return g.op("Reshape", [sliced, g.const([-1], dtype=np.int64)])

        def counting(to, factor):  # factor x (1, 2, ..., to)
            ones = g.op("Range", [i64(1), g.op("Add", [to, i64(1)]), i64(1)])
            return g.op("Mul", [g.op("Cast", [ones], to=TensorProto.FLOAT), g.const(np.float32(factor))])

        flags = [g.op("Cast", [g.op("Not", [g.op("Equal", [n, i64(1)])])], to=TensorProto.FLOAT),
                 differs(g, flat_ids, g.op("Slice", [want, vec(offset), vec(total), g.const([0], dtype=np.int64)]))]
        for layer, part, kind, name in past_names():
            f = marker_factor(layer, kind)
            p = past_length_of(name)
            flags.append(differs(g, channel(name, MARK_POS), counting(p, f)))
            if part == "decoder":
                seen = g.op("Slice", [want, g.const([0], dtype=np.int64), vec(p), g.const([0], dtype=np.int64)])
                ids_f = g.op("Cast", [g.op("Add", [seen, i64(1)])], to=TensorProto.FLOAT)
                flags.append(differs(g, channel(name, MARK_ID), g.op("Mul", [ids_f, g.const(np.float32(f))])))
            else:
                flags.append(g.op("Cast", [g.op("Not", [g.op("Equal", [p, length])])], to=TensorProto.FLOAT))
                flags.append(differs(g, channel(name, MARK_ID), g.op("Expand", [g.const(np.float32(-f)), vec(p)])))
        return [any_of(g, flags)]

    if cache:
        # Each branch checks only what it reads, so neither pays for the other's checks.
        broken = g.op("If", [cached], then_branch=branch(g, "cache_checks", cache_checks, 1),
                      else_branch=branch(g, "plain_checks", plain_checks, 1))
    else:
        broken = plain_checks()[0]

    if cache:
        # Markers of the new ids and of the encoder positions, [1, 16, m, 24] and [1, 16, L, 24].
        column = lambda t: g.op("Cast", [g.op("Reshape", [g.op("Add", [t, i64(1)]), g.const([1, 1, -1, 1], dtype=np.int64)])],
                                 to=TensorProto.FLOAT)
        new_marks = g.op("Add", [g.op("Mul", [column(flat_ids), g.const(one_hot_channel(MARK_ID))]),
                                 g.op("Mul", [column(positions), g.const(one_hot_channel(MARK_POS))])])

        def encoder_marks(factor):
            rows_l = column(g.op("Range", [i64(0), length, i64(1)]))
            return g.op("Mul", [g.op("Sub", [g.op("Mul", [rows_l, g.const(one_hot_channel(MARK_POS))]),
                                             g.const(one_hot_channel(MARK_ID))]), g.const(np.float32(factor))])

    broken = g.op("Max", [broken, as_flag(g, g.op("IsNaN", ["encoder_hidden_states"]))])

    # logits = chosen * (1 - broken) + end_row * broken
    keep_rows = g.op("Sub", [g.const(np.float32(1)), broken])
    mixed = g.op("Add", [g.op("Mul", [chosen, keep_rows]), g.op("Mul", [g.const(end_row), broken])])
    forced = g.op("Unsqueeze", [mixed, g.const([0], dtype=np.int64)])  # [1, n, V]

    def layer_states(layer, new_key, new_value, encoder_kv):
        """The layer's present states: with the cache the past ones extended (the encoder ones
        as fed), without it the new ones alone and the encoder ones computed."""
        names = ["present.%d.%s.%s" % (layer, part, kind) for part in ("decoder", "encoder")
                 for kind in ("key", "value")]
        past = ["past_key_values.%d.%s.%s" % (layer, part, kind) for part in ("decoder", "encoder")
                for kind in ("key", "value")]

        def with_cache():
            return [g.op("Concat", [past[0], new_key], axis=2), g.op("Concat", [past[1], new_value], axis=2),
                    past[2], past[3]]

        def without_cache():
            key, value = encoder_kv()
            return [new_key, new_value, g.op("Add", [key, encoder_marks(marker_factor(layer, "key"))]),
                    g.op("Add", [value, encoder_marks(marker_factor(layer, "value"))])]

        g.op("If", [cached], outputs=names, then_branch=branch(g, "cached", with_cache, 4),
             else_branch=branch(g, "uncached", without_cache, 4))
        return names

    def marked(t, layer, kind):
        return g.op("Add", [t, g.op("Mul", [new_marks, g.const(np.float32(marker_factor(layer, kind)))])])

    outputs = [value("logits", TensorProto.FLOAT, ["batch_size", "decoder_sequence_length", vocab])]
    if real:
        keep = g.const(1.0 - one_hot_channel(MARK_POS) - one_hot_channel(MARK_ID))
        embed = g.random([vocab, width], "embed")
        table_pos = g.random([POSITIONS, width], "pos")
        x = g.op("Add", [g.op("Gather", [embed, ids], axis=0), g.op("Gather", [table_pos, positions], axis=0)])
        # The new position offset + i sees the positions 0 ... offset + i.
        ones = g.op("ConstantOfShape", [g.op("Concat", [vec(n), vec(total)], axis=0)],
                    value=helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0]))
        mask = g.op("Mul", [g.op("Trilu", [ones, g.op("Add", [offset, i64(1)])], upper=1),
                            g.const(np.float32(-1e9))])
        for layer in range(LAYERS):
            q, k_self, v_self, o = (Linear(g, width, width, h) for h in ("q", "k", "v", "o"))
            q_cross, k_cross, v_cross, o_cross = (Linear(g, width, width, h) for h in ("cq", "ck", "cv", "co"))
            ff1, ff2 = Linear(g, width, FEED_FORWARD, "ff1"), Linear(g, FEED_FORWARD, width, "ff2")

            h = layer_norm(g, x, width)
            new_key = heads(g, k_self(g, h))
            new_value = heads(g, v_self(g, h))
            if cache:
                encoder_kv = lambda: (g.op("Mul", [heads(g, k_cross(g, "encoder_hidden_states")), keep]),
                                      g.op("Mul", [heads(g, v_cross(g, "encoder_hidden_states")), keep]))
                dk, dv, ek, ev = layer_states(layer, marked(g.op("Mul", [new_key, keep]), layer, "key"),
                                              marked(g.op("Mul", [new_value, keep]), layer, "value"), encoder_kv)
            else:
                dk, dv = new_key, new_value
                ek = heads(g, k_cross(g, "encoder_hidden_states"))
                ev = heads(g, v_cross(g, "encoder_hidden_states"))
            x = g.op("Add", [x, o(g, merge_heads(g, attend(g, heads(g, q(g, h)), dk, dv, keep, mask), width))])
            h = layer_norm(g, x, width)
            x = g.op("Add", [x, o_cross(g, merge_heads(g, attend(g, heads(g, q_cross(g, h)), ek, ev, keep), width))])
            h = layer_norm(g, x, width)
            x = g.op("Add", [x, ff2(g, gelu(g, ff1(g, h)))])
        raw = g.op("MatMul", [layer_norm(g, x, width), g.random([width, vocab], "lm_head")])
        # At 1/1000 the chosen ids still win while the run costs what the real one costs.
        g.op("Add", [forced, g.op("Mul", [raw, g.const(np.float32(1e-3))])], outputs=["logits"])
    else:
        g.op("Identity", [forced], outputs=["logits"])
        if cache:
            empty = lambda: g.op("Expand", [g.const(np.zeros((1, HEADS, 1, HEAD_DIM), np.float32)),
                                            g.op("Concat", [g.const([1, HEADS], dtype=np.int64), vec(length),
                                                            g.const([HEAD_DIM], dtype=np.int64)], axis=0)])
            for layer in range(LAYERS):
                layer_states(layer, marked(g.const(np.float32(0)), layer, "key"),
                             marked(g.const(np.float32(0)), layer, "value"), lambda: (empty(), empty()))
    if cache:
        for layer, part, kind, _ in past_names():
            seq = "total_sequence_length" if part == "decoder" else "encoder_sequence_length"
            outputs.append(value("present.%d.%s.%s" % (layer, part, kind), TensorProto.FLOAT,
                                 ["batch_size", HEADS, seq, HEAD_DIM]))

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
