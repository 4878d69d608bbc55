#!/usr/bin/env python3
"""Zentrik's network file: its layout, a writer, a reader and a reference
evaluation in plain integers, the same arithmetic the engine's inference does.

The trainer (scripts/nnue_train.py) writes its networks through `write`; the
tests make small networks with `random_network`; `reference_eval` is what the
engine must print for a FEN, bit for bit.

Layout, little-endian:

    magic     8 bytes   b"ZNTKNNUE"
    version   u32       FORMAT_VERSION
    inputs    u32       3840: king set x (own or enemy piece) x kind x square
    hidden    u32       neurons per side's accumulator
    buckets   u32       output buckets, chosen by the number of pieces on the board
    qa        u32       the accumulator's unit (1.0 = qa)
    qb        u32       the output weights' unit
    scale     u32       centipawns per unit of the float network's output
    bytes     u32       the payload's size
    sha256    32 bytes  of the payload
    payload:
      int16 ft_weight[inputs][hidden]      feature-major
      int16 ft_bias[hidden]
      int16 out_weight[buckets][2 * hidden] the side to move's half first
      int32 out_bias[buckets]

Features, from perspective p (white or black) of a piece of colour c, kind k
(1 pawn .. 6 king) on square s (a1 = 0 .. h8 = 63): the square is mirrored
vertically (s ^ 56) for black's view, and the index is
king_set * 768 + ((c != p) * 6 + k - 1) * 64 + square, where king_set is
where p's own king stands, in p's view (see king_set): 0 to 2 on its first
two ranks, files a-c, d-e and f-h (but g1 and h1), 3 further up, and 4 on g1
or h1, where a king castled short stands.

Evaluation for the side to move: with us/them the two accumulators,
    sum = sum_i crelu(us[i])^2 * w[b][i] + sum_i crelu(them[i])^2 * w[b][hidden + i]
where crelu clamps to 0..qa and each product is formed as (crelu * w) in 16
bits, then times crelu in 32 (output weights are kept within +-127 so the
16-bit product never wraps); then sum // qa (truncated toward zero) plus the
bucket's bias, times scale, divided (truncated) by qa * qb.
"""
import argparse
import hashlib
import os
import random
import struct
import sys

MAGIC = b"ZNTKNNUE"
FORMAT_VERSION = 1
PIECE_FEATURES = 768
KING_SETS = 5
INPUTS = PIECE_FEATURES * KING_SETS
# For each layout a file may have (by its inputs), the stored set whose rows
# each of this layout's sets starts from: the 768 features without sets fill
# every set; of four sets, the fifth (g1 and h1, split off the king's side)
# starts as the king's side.
SET_SOURCES = {
    PIECE_FEATURES: (0,) * KING_SETS,
    PIECE_FEATURES * 4: (0, 1, 2, 3, 2),
    INPUTS: tuple(range(KING_SETS)),
}
HIDDEN = 256
BUCKETS = 8
QA = 255
QB = 64
SCALE = 400
# The output weights' bound: crelu (at most QA) times a weight stays in 16 bits.
OUT_WEIGHT_LIMIT = 127
HEADER = struct.Struct("<8s8I32s")


def payload_size(hidden=HIDDEN, buckets=BUCKETS, inputs=INPUTS):
    return inputs * hidden * 2 + hidden * 2 + buckets * 2 * hidden * 2 + buckets * 4


def bucket_of(piece_count, buckets=BUCKETS):
    """The output bucket of a position with `piece_count` pieces, kings included."""
    return min(buckets - 1, max(0, (piece_count - 2) * buckets // 32))


def king_set(relative_square):
    """The feature set of a side whose own king stands on `relative_square`
    of its own view (its first rank is rank 1)."""
    if relative_square >= 16:
        return 3
    if relative_square in (6, 7):
        return 4
    file = relative_square & 7
    return 0 if file <= 2 else 1 if file <= 4 else 2


def feature(perspective, colour, kind, square, king_square):
    """The feature of a piece seen from `perspective`, whose king stands on
    `king_square` (a1 = 0, the board's own numbering)."""
    flip = 0 if perspective == 0 else 56
    return (king_set(king_square ^ flip) * PIECE_FEATURES +
            ((colour != perspective) * 6 + kind - 1) * 64 + (square ^ flip))


def network_name(sha_hex):
    return "zentrik-%s.nnue" % sha_hex[:12]


def pack_payload(ft_weight, ft_bias, out_weight, out_bias):
    """Flat integer sequences in the payload's order; returns the payload bytes."""
    import array

    parts = []
    for values, code in ((ft_weight, "h"), (ft_bias, "h"), (out_weight, "h"), (out_bias, "i")):
        a = array.array(code, (int(v) for v in values))
        if sys.byteorder != "little":
            a.byteswap()
        parts.append(a.tobytes())
    return b"".join(parts)


def write(folder_or_path, ft_weight, ft_bias, out_weight, out_bias, hidden=HIDDEN,
          buckets=BUCKETS):
    """Writes the network; a folder gets the file under its own name. Returns the path."""
    payload = pack_payload(ft_weight, ft_bias, out_weight, out_bias)
    if len(payload) != payload_size(hidden, buckets):
        raise ValueError("payload of %d bytes, %d expected" % (len(payload),
                                                                payload_size(hidden, buckets)))
    digest = hashlib.sha256(payload).digest()
    header = HEADER.pack(MAGIC, FORMAT_VERSION, INPUTS, hidden, buckets, QA, QB, SCALE,
                         len(payload), digest)
    path = folder_or_path
    if os.path.isdir(path):
        path = os.path.join(path, network_name(digest.hex()))
    with open(path, "wb") as f:
        f.write(header + payload)
    return path


class Network:
    pass


def read(path, widen=False):
    """Reads and checks a network file; raises ValueError naming what is wrong.
    With `widen`, a network of the layouts before is read too: of the 768
    features alone (without king sets), its rows copied into every set, or
    of four sets, the fifth's rows copied from the king's side's. Either is
    the same evaluation in this layout."""
    import array

    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER.size:
        raise ValueError("wrong size")
    magic, version, inputs, hidden, buckets, qa, qb, scale, size, digest = HEADER.unpack_from(data)
    if magic != MAGIC:
        raise ValueError("wrong magic")
    if version != FORMAT_VERSION:
        raise ValueError("wrong version")
    payload = data[HEADER.size:]
    stored_inputs = inputs
    if widen and inputs in SET_SOURCES:
        inputs = INPUTS
    if (inputs, hidden, buckets, qa, qb, scale) != (INPUTS, HIDDEN, BUCKETS, QA, QB, SCALE):
        raise ValueError("wrong architecture")
    if size != payload_size(hidden, buckets, stored_inputs) or len(payload) != size:
        raise ValueError("wrong size")
    if hashlib.sha256(payload).digest() != digest:
        raise ValueError("checksum mismatch")
    net = Network()
    net.hidden, net.buckets, net.sha = hidden, buckets, digest.hex()
    offset = 0

    def take(code, count):
        nonlocal offset
        a = array.array(code)
        a.frombytes(payload[offset:offset + count * a.itemsize])
        if sys.byteorder != "little":
            a.byteswap()
        offset += count * a.itemsize
        return list(a)

    rows = take("h", stored_inputs * hidden)
    block = PIECE_FEATURES * hidden
    net.ft_weight = []
    for source in SET_SOURCES[stored_inputs]:
        net.ft_weight += rows[source * block:(source + 1) * block]
    net.ft_bias = take("h", hidden)
    net.out_weight = take("h", buckets * 2 * hidden)
    net.out_bias = take("i", buckets)
    return net


def random_network(seed, hidden=HIDDEN, buckets=BUCKETS):
    """Flat weights of a network that plays nonsense but exercises every path."""
    rng = random.Random(seed)
    ft_weight = [rng.randint(-40, 40) for _ in range(INPUTS * hidden)]
    ft_bias = [rng.randint(-60, 120) for _ in range(hidden)]
    out_weight = [rng.randint(-OUT_WEIGHT_LIMIT, OUT_WEIGHT_LIMIT)
                  for _ in range(buckets * 2 * hidden)]
    out_bias = [rng.randint(-20000, 20000) for _ in range(buckets)]
    return ft_weight, ft_bias, out_weight, out_bias


def board_pieces(fen):
    """(colour, kind, square) of each piece of the FEN, and the side to move."""
    placement, side = fen.split()[:2]
    kinds = "pnbrqk"
    pieces = []
    for rank_index, row in enumerate(placement.split("/")):
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
                continue
            colour = 0 if ch.isupper() else 1
            pieces.append((colour, kinds.index(ch.lower()) + 1, (7 - rank_index) * 8 + file))
            file += 1
    return pieces, 0 if side == "w" else 1


def _trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def _wrap16(v):
    return (v + 32768) % 65536 - 32768


def reference_eval(net, fen):
    """The network's score of the FEN for the side to move, in centipawns."""
    pieces, stm = board_pieces(fen)
    kings = {colour: sq for colour, kind, sq in pieces if kind == 6}
    h = net.hidden
    acc = []
    for perspective in (0, 1):
        a = list(net.ft_bias)
        for colour, kind, sq in pieces:
            base = feature(perspective, colour, kind, sq, kings[perspective]) * h
            for i in range(h):
                a[i] = _wrap16(a[i] + net.ft_weight[base + i])
        acc.append(a)
    b = bucket_of(len(pieces), net.buckets)
    w = net.out_weight[b * 2 * h:(b + 1) * 2 * h]
    total = 0
    for half, a in enumerate((acc[stm], acc[stm ^ 1])):
        for i in range(h):
            c = min(max(a[i], 0), QA)
            total += c * _wrap16(c * w[half * h + i])
    total = (total + 2**31) % 2**32 - 2**31  # the engine sums in 32 bits
    return _trunc_div((_trunc_div(total, QA) + net.out_bias[b]) * SCALE, QA * QB)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("random", help="write a random network (for tests)")
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--out", required=True, help="a folder (named file) or a path")
    c = sub.add_parser("check", help="read a network and print its name and size")
    c.add_argument("path")
    e = sub.add_parser("eval", help="the reference score of FENs (one per line on stdin)")
    e.add_argument("path")
    args = parser.parse_args()
    if args.command == "random":
        print(write(args.out, *random_network(args.seed)))
    elif args.command == "check":
        try:
            net = read(args.path)
        except (OSError, ValueError) as exc:
            print("%s: %s" % (args.path, exc))
            return 1
        print("%s %s hidden %d buckets %d" % (args.path, network_name(net.sha), net.hidden,
                                             net.buckets))
    else:
        net = read(args.path)
        for line in sys.stdin:
            if line.strip():
                print(reference_eval(net, line.strip()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
