#!/usr/bin/python3
"""Writes tiny fake ONNX speech models that sherpa-onnx (and our own CTC code)
can load, so tests exercise real recognition without downloading models.

Every network here treats loud audio as the token "你" and quiet audio as
blank, which makes the recognised text and its timing predictable:

  vad OUT [--wrong-input-names]
      silero VAD v5 stand-in: speech probability =
      sigmoid(200 * (mean|input| - 0.02)), state passed through.
  fire-red-ctc DIR [--no-model-type] [--means N] [--no-subsampling]
                   [--subsampling K] [--extra-input] [--file NAME]
                   [--drop-meta KEY] [--int32-length] [--tones]
                   [--flat-output] [--double-output]
      FireRedASR2 CTC stand-in (model.onnx + tokens.txt): every 4th
      feature frame, logits [0, mean(frame), -50, -50], log-softmax.
      The flags only damage the metadata or the inputs (--subsampling
      changes the stated factor, the graph still keeps every 4th frame;
      --drop-meta removes a metadata key; --int32-length declares the
      frame count as int32), except:
        --tones          logits [8, low - high, high - low, -50], where low
                         and high are the mean of the 20 lowest and the 20
                         highest of the 80 bins: a low tone reads as "你",
                         a high tone as "好", silence as blank;
        --flat-output    log_probs flattened to one dimension;
        --double-output  log_probs as doubles.
  zipformer2-ctc DIR [--drop-meta KEY] [--spell SENTENCE]
      streaming zipformer2 CTC stand-in (model.onnx + tokens.txt) with the
      cache inputs and outputs sherpa-onnx expects for one encoder stack.
        --spell SENTENCE  whatever is said, the n-th output frame of an
                          utterance that is not silence (mean log-mel above
                          -10) reads as the n-th character of the
                          sentence (later ones as blank). The count travels
                          in the first element of cached_conv1_0, which the
                          recogniser hands back with every chunk and clears
                          at an endpoint; tokens.txt holds the sentence's
                          distinct characters. A character may not follow
                          itself (CTC would merge the two).
"""
import argparse
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
TOKENS = "<blk> 0\n你 1\n好 2\n▁ 3\n"
BIG = 2**62


def const(name, value, dtype=np.float32):
    arr = np.array(value, dtype=dtype)
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(arr, name + "_v"))


def save(graph, path, metadata):
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="voxlark-tests")
    model.ir_version = 8
    for k, v in metadata.items():
        p = model.metadata_props.add()
        p.key = k
        p.value = v
    onnx.checker.check_model(model)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    onnx.save(model, path)


def energy_logits(nodes, frames, prefix=""):
    """Appends nodes turning frames [1, T, 80] into logits [1, T, 4]."""
    e = prefix + "energy"
    nodes += [
        helper.make_node("ReduceMean", [frames], [e], axes=[2], keepdims=1),
        helper.make_node("Sub", [e, e], [prefix + "zero"]),
        const(prefix + "minus50", [-50.0]),
        helper.make_node("Add", [prefix + "zero", prefix + "minus50"], [prefix + "low"]),
        helper.make_node("Concat", [prefix + "zero", e, prefix + "low", prefix + "low"], [prefix + "logits"], axis=2),
    ]
    return prefix + "logits"


def tone_logits(nodes, frames):
    """Appends nodes turning frames [1, T, 80] into logits [1, T, 4] that
    tell low tones ("你") from high ones ("好"), with silence as blank."""
    nodes += [
        const("lo_s", [0], np.int64), const("lo_e", [20], np.int64),
        const("hi_s", [60], np.int64), const("hi_e", [80], np.int64),
        const("bin_axis", [2], np.int64),
        helper.make_node("Slice", [frames, "lo_s", "lo_e", "bin_axis"], ["low_bins"]),
        helper.make_node("Slice", [frames, "hi_s", "hi_e", "bin_axis"], ["high_bins"]),
        helper.make_node("ReduceMean", ["low_bins"], ["low"], axes=[2], keepdims=1),
        helper.make_node("ReduceMean", ["high_bins"], ["high"], axes=[2], keepdims=1),
        helper.make_node("Sub", ["low", "high"], ["low_wins"]),
        helper.make_node("Sub", ["high", "low"], ["high_wins"]),
        helper.make_node("Sub", ["low", "low"], ["tone_zero"]),
        const("eight", [8.0]), const("tone_minus50", [-50.0]),
        helper.make_node("Add", ["tone_zero", "eight"], ["blank_logit"]),
        helper.make_node("Add", ["tone_zero", "tone_minus50"], ["tone_low"]),
        helper.make_node("Concat", ["blank_logit", "low_wins", "high_wins", "tone_low"], ["tone_logits"], axis=2),
    ]
    return "tone_logits"


def spell_logits(nodes, frames, sentence):
    """Appends nodes turning frames [1, 8, 80] and the count carried in
    cached_conv1_0 into log_probs [1, 8, V] that spell the sentence, one
    character per loud frame, and new_cached_conv1_0 with the new count.
    Gives the token list and V."""
    chars = list(sentence)
    if not chars:
        sys.exit("--spell needs a sentence")
    for a, b in zip(chars, chars[1:]):
        if a == b:
            sys.exit("--spell: a character may not follow itself: " + a + b)
    symbols = []
    for c in chars:
        if c.isspace():
            sys.exit("--spell: the sentence may not hold white space")
        if c not in symbols:
            symbols.append(c)
    vocabulary = len(symbols) + 1
    # table[p] is the token of the p-th character (1-based); 0 and the
    # places past the end are blank.
    table = [0] + [symbols.index(c) + 1 for c in chars] + [0]
    e = "spell_energy"
    nodes += [
        helper.make_node("ReduceMean", [frames], [e], axes=[2], keepdims=1),       # [1, 8, 1]
        # Loud: the mean log-mel energy of the frame above -10. Digital
        # silence sits near -16, speech from espeak-ng between -7 and -2,
        # the noise bursts of the tests above 0.
        const("spell_floor", [-10.0]),
        helper.make_node("Greater", [e, "spell_floor"], ["spell_loud"]),
        helper.make_node("Cast", ["spell_loud"], ["spell_loud_f"], to=TensorProto.FLOAT),
        const("spell_time_axis", 1, np.int64),
        helper.make_node("CumSum", ["spell_loud_f", "spell_time_axis"], ["spell_cum"]),
        # The count so far: element [0, 0, 0] of the carried cache.
        const("spell_c_starts", [0, 0, 0], np.int64), const("spell_c_ends", [1, 1, 1], np.int64),
        helper.make_node("Slice", ["cached_conv1_0", "spell_c_starts", "spell_c_ends"], ["spell_count"]),
        helper.make_node("Add", ["spell_cum", "spell_count"], ["spell_pos"]),          # [1, 8, 1]
        const("spell_last", float(len(chars) + 1)),
        helper.make_node("Min", ["spell_pos", "spell_last"], ["spell_pos_capped"]),
        helper.make_node("Mul", ["spell_pos_capped", "spell_loud_f"], ["spell_place"]),  # 0 when quiet
        helper.make_node("Cast", ["spell_place"], ["spell_index"], to=TensorProto.INT64),
        const("spell_table", table, np.int64),
        helper.make_node("Gather", ["spell_table", "spell_index"], ["spell_token"], axis=0),  # [1, 8, 1]
        const("spell_squeeze_axes", [2], np.int64),
        helper.make_node("Squeeze", ["spell_token", "spell_squeeze_axes"], ["spell_ids"]),   # [1, 8]
        const("spell_depth", [vocabulary], np.int64),
        const("spell_values", [0.0, 50.0]),
        helper.make_node("OneHot", ["spell_ids", "spell_depth", "spell_values"], ["spell_logits"], axis=-1),
        helper.make_node("LogSoftmax", ["spell_logits"], ["log_probs"], axis=-1),
        # The new count in element 0, zeros elsewhere.
        const("spell_c_last_s", [7], np.int64), const("spell_c_last_e", [8], np.int64),
        const("spell_axis1", [1], np.int64),
        helper.make_node("Slice", ["spell_pos", "spell_c_last_s", "spell_c_last_e", "spell_axis1"], ["spell_next"]),
        helper.make_node("Min", ["spell_next", "spell_last"], ["spell_next_capped"]),
        const("spell_rest", np.zeros((1, 7, 1))),
        helper.make_node("Concat", ["spell_next_capped", "spell_rest"], ["new_cached_conv1_0"], axis=1),
    ]
    tokens = "<blk> 0\n" + "".join(f"{c} {i + 1}\n" for i, c in enumerate(symbols))
    return tokens, vocabulary


def vad(args):
    first = "x" if args.wrong_input_names else "input"
    nodes = [
        helper.make_node("Abs", [first], ["abs"]),
        helper.make_node("ReduceMean", ["abs"], ["level"], axes=[1], keepdims=1),
        const("floor", [0.02]),
        const("gain", [200.0]),
        helper.make_node("Sub", ["level", "floor"], ["centred"]),
        helper.make_node("Mul", ["centred", "gain"], ["scaled"]),
        helper.make_node("Sigmoid", ["scaled"], ["output"]),
        helper.make_node("Identity", ["state"], ["stateN"]),
    ]
    graph = helper.make_graph(
        nodes, "fake_silero_vad",
        [helper.make_tensor_value_info(first, TensorProto.FLOAT, [1, "N"]),
         helper.make_tensor_value_info("state", TensorProto.FLOAT, [2, 1, 128]),
         helper.make_tensor_value_info("sr", TensorProto.INT64, [1])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1]),
         helper.make_tensor_value_info("stateN", TensorProto.FLOAT, [2, 1, 128])])
    save(graph, args.out, {})


def fire_red_ctc(args):
    nodes = [
        const("starts", [0], np.int64), const("ends", [BIG], np.int64),
        const("axes", [1], np.int64), const("steps", [4], np.int64),
        helper.make_node("Slice", ["features", "starts", "ends", "axes", "steps"], ["picked"]),
    ]
    logits = tone_logits(nodes, "picked") if args.tones else energy_logits(nodes, "picked")
    length_type = TensorProto.INT32 if args.int32_length else TensorProto.INT64
    length_dtype = np.int32 if args.int32_length else np.int64
    scores = "scores" if args.flat_output or args.double_output else "log_probs"
    nodes += [
        helper.make_node("LogSoftmax", [logits], [scores], axis=-1),
        const("three", [3], length_dtype), const("four", [4], length_dtype),
        helper.make_node("Add", ["features_length", "three"], ["len_plus"]),
        helper.make_node("Div", ["len_plus", "four"], ["log_probs_length"]),
    ]
    out_type, out_shape = TensorProto.FLOAT, [1, "T2", 4]
    if args.flat_output:
        nodes += [const("flat", [-1], np.int64), helper.make_node("Reshape", [scores, "flat"], ["log_probs"])]
        out_shape = ["N"]
    elif args.double_output:
        nodes.append(helper.make_node("Cast", [scores], ["log_probs"], to=TensorProto.DOUBLE))
        out_type = TensorProto.DOUBLE
    inputs = [helper.make_tensor_value_info("features", TensorProto.FLOAT, [1, "T", 80]),
              helper.make_tensor_value_info("features_length", length_type, [1])]
    if args.extra_input:
        inputs.append(helper.make_tensor_value_info("extra", TensorProto.FLOAT, [1]))
        nodes.append(helper.make_node("Identity", ["extra"], ["extra_out"]))
    outputs = [helper.make_tensor_value_info("log_probs", out_type, out_shape),
               helper.make_tensor_value_info("log_probs_length", length_type, [1])]
    if args.extra_input:
        outputs.append(helper.make_tensor_value_info("extra_out", TensorProto.FLOAT, [1]))
    graph = helper.make_graph(nodes, "fake_fire_red_ctc", inputs, outputs)
    meta = {
        "cmvn_mean": ",".join(["0"] * args.means),
        "cmvn_inv_stddev": ",".join(["1"] * args.means),
    }
    if not args.no_model_type:
        meta["model_type"] = "fire-red-asr-2-ctc"
    if not args.no_subsampling:
        meta["subsampling_factor"] = str(args.subsampling)
    for key in args.drop_meta or []:
        meta.pop(key, None)
    save(graph, os.path.join(args.out, args.file), meta)
    with open(os.path.join(args.out, "tokens.txt"), "w", encoding="utf-8") as f:
        f.write(TOKENS)


def zipformer2_ctc(args):
    states = [
        ("cached_key_0", [4, 1, 2]), ("cached_nonlin_attn_0", [1, 1, 4, 6]),
        ("cached_val1_0", [4, 1, 2]), ("cached_val2_0", [4, 1, 2]),
        ("cached_conv1_0", [1, 8, 1]), ("cached_conv2_0", [1, 8, 1]),
        ("embed_states", [1, 128, 3, 19]),
    ]
    nodes = [
        const("starts", [0], np.int64), const("ends", [32], np.int64),
        const("axes", [1], np.int64), const("steps", [4], np.int64),
        helper.make_node("Slice", ["x", "starts", "ends", "axes", "steps"], ["picked"]),
    ]
    tokens = TOKENS
    vocabulary = 4
    counted = set()
    if args.spell is not None:
        tokens, vocabulary = spell_logits(nodes, "picked", args.spell)
        counted.add("cached_conv1_0")
    else:
        logits = energy_logits(nodes, "picked")
        nodes.append(helper.make_node("LogSoftmax", [logits], ["log_probs"], axis=-1))
    inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 45, 80])]
    outputs = [helper.make_tensor_value_info("log_probs", TensorProto.FLOAT, [1, 8, vocabulary])]
    for name, shape in states:
        inputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, shape))
        outputs.append(helper.make_tensor_value_info("new_" + name, TensorProto.FLOAT, shape))
        if name not in counted:
            nodes.append(helper.make_node("Identity", [name], ["new_" + name]))
    inputs.append(helper.make_tensor_value_info("processed_lens", TensorProto.INT64, [1]))
    outputs.append(helper.make_tensor_value_info("new_processed_lens", TensorProto.INT64, [1]))
    nodes += [const("sixteen", [16], np.int64),
              helper.make_node("Add", ["processed_lens", "sixteen"], ["new_processed_lens"])]
    graph = helper.make_graph(nodes, "fake_zipformer2_ctc", inputs, outputs)
    meta = {
        "model_type": "zipformer2", "encoder_dims": "8", "query_head_dims": "2",
        "value_head_dims": "2", "num_heads": "1", "num_encoder_layers": "1",
        "cnn_module_kernels": "3", "left_context_len": "4", "T": "45",
        "decode_chunk_len": "32",
    }
    for key in args.drop_meta or []:
        meta.pop(key, None)
    save(graph, os.path.join(args.out, "model.onnx"), meta)
    with open(os.path.join(args.out, "tokens.txt"), "w", encoding="utf-8") as f:
        f.write(tokens)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="kind", required=True)
    p = sub.add_parser("vad")
    p.add_argument("out")
    p.add_argument("--wrong-input-names", action="store_true")
    p.set_defaults(run=vad)
    p = sub.add_parser("fire-red-ctc")
    p.add_argument("out")
    p.add_argument("--no-model-type", action="store_true")
    p.add_argument("--means", type=int, default=80)
    p.add_argument("--no-subsampling", action="store_true")
    p.add_argument("--subsampling", type=int, default=4)
    p.add_argument("--extra-input", action="store_true")
    p.add_argument("--file", default="model.onnx")
    p.add_argument("--drop-meta", action="append")
    p.add_argument("--int32-length", action="store_true")
    p.add_argument("--tones", action="store_true")
    p.add_argument("--flat-output", action="store_true")
    p.add_argument("--double-output", action="store_true")
    p.set_defaults(run=fire_red_ctc)
    p = sub.add_parser("zipformer2-ctc")
    p.add_argument("out")
    p.add_argument("--drop-meta", action="append")
    p.add_argument("--spell")
    p.set_defaults(run=zipformer2_ctc)
    args = parser.parse_args()
    args.run(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
