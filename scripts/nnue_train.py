#!/usr/bin/python3
"""Trains Zentrik's network from the records of scripts/nnue_data.py with
PyTorch (Debian's python3-torch, on the CPU) and writes the quantised
network file (scripts/nnue_format.py) that the engine loads.

The float network is the engine's: 768 piece-square features from each
side's view, in one of 5 sets by where that side's king stands, summed into
256 neurons per side (one shared table, an EmbeddingBag), clamped to 0..1 and
squared, the side to move's half first, then one of 8 output neurons chosen
by the number of pieces. Its output
times SCALE is a score in centipawns. The loss is the squared difference of
win chances, sigmoid(score / K), against the target
    lambda * sigmoid(search score / K') + (1 - lambda) * game result.
K = 400 is the network's scale (see NETWORK_SCALE); K' is fitted to each
data source's scores and results, so that every source's scores count as
the win chances they stand for, whether the design's or, in a later
generation, a network's.

Every record is checked as it is read: a file whose size is not a multiple
of 32 or a record that breaks the format (marker, checksum, result, side,
piece codes, kings) is reported with its file offset, and the trainer stops
(--skip-damaged drops those records and goes on).

With --init the training starts from a network file's weights instead of
random ones, to go on training a network on new games; with --quantised
every forward pass uses the weights rounded as the file will hold them, so
that small steps from such a start survive the export. A network of an
earlier layout (the 768 features without king sets, or four sets) starts
every set from the rows of the set it was part of.

  /usr/bin/python3 scripts/nnue_train.py data/gen1 --epochs 7 --out nets/
"""
import argparse
import ctypes
import glob
import os
import sys
import time
from typing import List

# The output layer's small products lose more to OpenBLAS's own threads,
# fighting PyTorch's, than they gain. NumPy starts OpenBLAS as it is
# imported, so this comes first.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")


def keep_freed_memory():
    """Every batch allocates and frees the same tens of megabytes. glibc
    serves blocks that large with fresh mappings, which the kernel must zero
    and fault in page by page; kept on the heap, the freed blocks serve the
    next batch. Called once the data is loaded: the loader's large passing
    arrays, kept so, would stay resident beside the data (19.0 GB at the
    peak for 64 M positions instead of 11.9)."""
    try:
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return
    largest = ctypes.c_int(2**31 - 1)
    libc.mallopt(-3, largest)  # M_MMAP_THRESHOLD
    libc.mallopt(-1, largest)  # M_TRIM_THRESHOLD


import numpy as np  # noqa: E402
import torch  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue_format as fmt  # noqa: E402

RECORD_SIZE = 32
MARKER = 0x5A
PAD = fmt.INPUTS  # the feature slot of an empty place: a zero row
# The data keeps each position's features without their king sets (two
# bytes each), the sets beside them (one byte), and the batches join them.
PIECE_PAD = fmt.PIECE_FEATURES


def record_faults(raw):
    """The reason each record is damaged ('' when sound), as an object array."""
    n = len(raw)
    reasons = np.full(n, "", dtype=object)

    def mark(bad, reason):
        fresh = bad & (reasons == "")
        reasons[fresh] = reason

    mark(raw[:, 30] != MARKER, "no record marker")
    mark((raw[:, :31].sum(axis=1, dtype=np.uint32) & 0xFF) != raw[:, 31], "checksum mismatch")
    mark(raw[:, 26] > 2, "result out of range")
    mark(raw[:, 27] > 1, "side to move out of range")
    bits = np.unpackbits(raw[:, :8], axis=1, bitorder="little").astype(bool)
    count = bits.sum(axis=1)
    mark((count < 2) | (count > 32), "piece count out of range")
    codes = np.empty((n, 32), dtype=np.uint8)
    codes[:, 0::2] = raw[:, 8:24] & 0x0F
    codes[:, 1::2] = raw[:, 8:24] >> 4
    used = np.arange(32)[None, :] < count[:, None]
    kinds = codes & 7
    mark((used & ((kinds == 0) | (kinds == 7))).any(axis=1), "bad piece code")
    mark((~used & (codes != 0)).any(axis=1), "piece code past the last piece")
    mark(((codes == 6) & used).sum(axis=1) != 1, "not one white king")
    mark(((codes == 14) & used).sum(axis=1) != 1, "not one black king")
    return reasons, bits, codes, count


def load_file(path, skip_damaged):
    """The side to move's features (without king sets), both sides' king
    sets (one byte, THEIR_SET_SHIFT), scores, results and buckets
    of one data file."""
    data = np.fromfile(path, dtype=np.uint8)
    problems = 0
    if len(data) % RECORD_SIZE:
        cut = len(data) - len(data) % RECORD_SIZE
        print("%s: truncated record at offset %d (%d bytes of %d)" %
              (path, cut, len(data) - cut, RECORD_SIZE), file=sys.stderr)
        problems += 1
        data = data[:cut]
    raw = data.reshape(-1, RECORD_SIZE)
    reasons, bits, codes, count = record_faults(raw)
    bad = np.nonzero(reasons != "")[0]
    for i in bad[:10]:
        print("%s: damaged record at offset %d: %s" % (path, i * RECORD_SIZE, reasons[i]),
              file=sys.stderr)
    if len(bad) > 10:
        print("%s: %d damaged records in all" % (path, len(bad)), file=sys.stderr)
    problems += len(bad)
    if problems and not skip_damaged:
        raise SystemExit("%s: damaged data (run with --skip-damaged to drop it)" % path)
    keep = reasons == ""
    raw, bits, codes, count = raw[keep], bits[keep], codes[keep], count[keep]
    # The occupied squares in ascending order: stable sort puts the set bits first.
    squares = np.argsort(~bits, axis=1, kind="stable")[:, :32].astype(np.int16)
    used = np.arange(32)[None, :] < count[:, None]
    colour = (codes >> 3).astype(np.int16)
    kind = (codes & 7).astype(np.int16)
    stm = raw[:, 27].astype(bool)  # True: black to move
    # The side to move's view only: the training makes the other side's
    # from it (THEIR_VIEW).
    view = stm[:, None].astype(np.int16)
    us = (((colour != view) * 6 + kind - 1) * 64 + (squares ^ (56 * view))).astype(np.int16)
    us[~used] = PIECE_PAD
    # Each king's square in its own side's view, then its set.
    own_king = used & (kind == 6) & (colour == view)
    their_king = used & (kind == 6) & (colour != view)
    rows = np.arange(len(raw))
    own_sq = squares[rows, own_king.argmax(axis=1)] ^ (56 * view[:, 0])
    their_sq = squares[rows, their_king.argmax(axis=1)] ^ (56 * (1 - view[:, 0]))
    kings = (KING_SET[own_sq] | KING_SET[their_sq] << THEIR_SET_SHIFT).astype(np.uint8)
    score = raw[:, 24:26].copy().view(np.int16).ravel().astype(np.float32)
    result_white = raw[:, 26].astype(np.float32) / 2
    result = np.where(stm, 1 - result_white, result_white).astype(np.float32)
    bucket = np.minimum(fmt.BUCKETS - 1, (count - 2) * fmt.BUCKETS // 32).astype(np.uint8)
    return us, kings, score, result, bucket


# The network's scale: its score s stands for the win chance sigmoid(s / 400).
# The design's search scores run flatter (at 9000 nodes a move they predict
# their games' results best as sigmoid(score / 280)), so the network's
# centipawns are about 1.4 of the design's. A network trained to the
# design's own scale instead (15 epochs on the same data) scored -47 +- 31
# Elo against this one (7 epochs) in 300 games at 2 s + 0.02 s: the search's
# margins prune more with the steeper scores, and gain by it.
NETWORK_SCALE = 400.0


def fitted_scale(score, result):
    """The K for which sigmoid(score / K) predicts the results best (squared
    error; scores beyond 2000 left out, every n-th position down to one to
    two million)."""
    keep = np.abs(score) < 2000
    s, r = score[keep], result[keep]
    step = max(1, len(s) // 1000000)
    s, r = s[::step], r[::step]
    if len(s) == 0:
        return NETWORK_SCALE
    grid = np.arange(100.0, 801.0, 5.0)
    losses = [float(((1 / (1 + np.exp(-s / k)) - r) ** 2).mean()) for k in grid]
    return float(grid[int(np.argmin(losses))])


def load_files(files, skip_damaged):
    """load_file of each file, joined: (us, kings, score, result, bucket)."""
    loaded = [load_file(f, skip_damaged) for f in files]
    return tuple(np.concatenate([p[i] for p in loaded]) for i in range(5))


def data_files(item):
    """The data files a command-line argument names: itself, or a folder's data-*.bin."""
    if os.path.isdir(item):
        return sorted(glob.glob(os.path.join(item, "data-*.bin")))
    return [item]


def blended_target(score, result, k, lam):
    """The win chance a position is trained to: its search score's, by the
    data's scale k, and its game's result, weighted lam to 1 - lam."""
    return lam * (1 / (1 + np.exp(-score / k))) + (1 - lam) * result


def their_view_table():
    """Each feature of the side to move's view as the other side sees the
    same piece (own and enemy swapped, the board mirrored), the padding slot
    staying itself."""
    f = np.arange(PIECE_PAD + 1)
    t = (1 - f // 384) * 384 + (f % 384 // 64) * 64 + (f % 64 ^ 56)
    t[PIECE_PAD] = PIECE_PAD
    return t.astype(np.int16)


# The training keeps only the side to move's features and makes the other
# side's from them, row by row in the same order (so the sums, and the
# network trained, are bit for bit those of stored rows): half the memory.
THEIR_VIEW = their_view_table()

# The king set of each square of a side's own view.
KING_SET = np.array([fmt.king_set(sq) for sq in range(64)], dtype=np.uint8)
# A position's byte of both kings' sets: the side to move's in the low bits,
# the other side's above them.
THEIR_SET_SHIFT = 3
assert fmt.KING_SETS <= 1 << THEIR_SET_SHIFT


def with_king_sets(rows, sets):
    """Feature rows without king sets as the network's rows: each moved into
    its position's set, the padding to PAD."""
    out = rows.astype(np.int64) + fmt.PIECE_FEATURES * sets.astype(np.int64)[:, None]
    out[rows == PIECE_PAD] = PAD
    return out


def batch(us, kings, bucket, target, idx):
    """The positions idx as the network's inputs (the other side's features
    made from the side to move's) and their targets."""
    rows, sets = us[idx], kings[idx]
    own = sets & ((1 << THEIR_SET_SHIFT) - 1)
    features = np.concatenate([with_king_sets(rows, own),
                               with_king_sets(THEIR_VIEW[rows], sets >> THEIR_SET_SHIFT)])
    return (torch.from_numpy(features), torch.from_numpy(bucket[idx]),
            torch.from_numpy(target[idx]))


def batch_loss(net, features, bucket, target, k):
    """The mean squared difference of the network's win chances,
    sigmoid(score / k), from the targets."""
    p = torch.sigmoid(net(features, bucket) * fmt.SCALE / k)
    return ((p - target) ** 2).mean()


def mean_loss(net, us, kings, bucket, target, idx, k):
    """batch_loss over the positions idx, 65536 at a time, without gradients."""
    total, count = 0.0, 0
    with torch.no_grad():
        for start in range(0, len(idx), 65536):
            part = idx[start:start + 65536]
            total += float(batch_loss(net, *batch(us, kings, bucket, target, part), k)) * len(part)
            count += len(part)
    return total / max(1, count)


# A data file holds its games' positions one after another, so a run of this
# many consecutive records is some sixty whole games (and parts of two more).
HELD_OUT_RUN = 4096


def held_out(n, share, max_positions, whole_games, rng):
    """The held-out and the training positions' indices (the latter in random
    order), of all n or a random max_positions of them. Held out one by one,
    nearly every held-out position has neighbours of its own game, with the
    same result, among the training positions, and a network that learns
    the games scores better there than it plays; held out as runs of
    HELD_OUT_RUN consecutive records, whole games are."""
    if not whole_games:
        order = rng.permutation(n)
        if max_positions:
            order = order[:max_positions]
        held = max(1, int(len(order) * share))
        return order[:held], order[held:]
    runs = (n + HELD_OUT_RUN - 1) // HELD_OUT_RUN
    chosen = rng.permutation(runs)[:max(1, int(runs * share))]
    # One byte a position: the temporaries of a search among the chosen runs
    # would cost some forty bytes a position at the peak of the training.
    held_runs = np.zeros(runs, dtype=bool)
    held_runs[chosen] = True
    held_mask = np.repeat(held_runs, HELD_OUT_RUN)[:n]
    valid_idx = np.nonzero(held_mask)[0]
    train_idx = rng.permutation(np.nonzero(~held_mask)[0])
    if max_positions:
        keep = max(1, int(max_positions * share))
        valid_idx = rng.permutation(valid_idx)[:keep]
        train_idx = train_idx[:max(0, max_positions - keep)]
    return valid_idx, train_idx


# The table's gradient is summed in this many slices of the batch, side by
# side on PyTorch's inter-op threads. A fixed count, so that the sums, and the
# network trained, do not depend on --threads.
SLICES = 8


@torch.jit.script
def _slice_table_gradient(features: torch.Tensor, grad: torch.Tensor, lo: int, hi: int,
                          rows: int, pad: int) -> torch.Tensor:
    part = features[lo:hi]
    used = part != pad
    position = torch.arange(hi - lo).unsqueeze(1).expand_as(part)[used]
    picked = torch.sparse_coo_tensor(torch.stack([part[used], position]),
                                     torch.ones(position.numel()), [rows, hi - lo])
    return torch.sparse.mm(picked, grad[lo:hi])


@torch.jit.script
def _table_gradient(features: torch.Tensor, grad: torch.Tensor, rows: int, pad: int,
                    slices: int) -> torch.Tensor:
    n = features.shape[0]
    step = max(1, (n + slices - 1) // slices)
    parts: List[torch.jit.Future[torch.Tensor]] = []
    for lo in range(0, n, step):
        parts.append(torch.jit.fork(_slice_table_gradient, features, grad, lo, min(n, lo + step),
                                    rows, pad))
    total = torch.jit.wait(parts[0])
    for i in range(1, len(parts)):
        total = total + torch.jit.wait(parts[i])
    return total


class FeatureSums(torch.autograd.Function):
    """Each position's sum of its features' rows of the table, as the
    EmbeddingBag sums them. The padding row stays zero (it never gets a
    gradient), so the forward pass adds it like any other row, which is
    twice as fast as skipping it. The backward pass is a sparse product
    (positions by features) in slices: PyTorch's own backward would first
    sort the features, at ten times the cost, and its sparse product runs on
    one thread."""

    @staticmethod
    def forward(ctx, features, table):
        ctx.save_for_backward(features)
        ctx.rows = table.shape[0]
        return torch.nn.functional.embedding_bag(features, table, mode="sum")

    @staticmethod
    def backward(ctx, grad):
        (features,) = ctx.saved_tensors
        return None, _table_gradient(features, grad.contiguous(), ctx.rows, PAD, SLICES)


class SquaredClippedRelu(torch.autograd.Function):
    """clamp(x + bias, 0, 1) squared, keeping one tensor for the backward
    pass (y, zeroed where the clamp held) where PyTorch's own steps keep
    three and pass over the batch twice as often."""

    @staticmethod
    def forward(ctx, x, bias):
        y = (x + bias).clamp_(0, 1)
        out = y * y
        ctx.save_for_backward(y.masked_fill_(y == 1, 0))
        return out

    @staticmethod
    def backward(ctx, grad):
        (y,) = ctx.saved_tensors
        gx = grad * y
        gx.mul_(2)
        return gx, gx.sum(0)


def on_grid(weights, unit):
    """The weights rounded to the file's unit, as the export rounds them, in
    the forward pass; the gradient passes through the rounding unchanged
    (a straight-through estimate), so the float weights go on learning."""
    return weights + (torch.round(weights * unit) / unit - weights).detach()


class Net(torch.nn.Module):
    def __init__(self, hidden=fmt.HIDDEN, buckets=fmt.BUCKETS):
        super().__init__()
        # With `quantised`, every forward pass uses the weights as the file
        # will hold them (on_grid): the training then sees the rounding that
        # the export will make, and keeps only what survives it.
        self.quantised = False
        self.ft = torch.nn.EmbeddingBag(fmt.INPUTS + 1, hidden, mode="sum", padding_idx=PAD)
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out = torch.nn.Parameter(torch.zeros(buckets, 2 * hidden))
        self.out_bias = torch.nn.Parameter(torch.zeros(buckets))
        with torch.no_grad():
            self.ft.weight.normal_(0, 0.05)
            self.ft.weight[PAD].zero_()
            self.ft_bias.fill_(0.1)
            self.out.normal_(0, 0.05)

    def forward(self, features, bucket):
        """features: the side to move's rows of feature indices, then the
        other side's (padded with PAD); bucket: each position's output
        (any integer type: the data keeps it in a byte)."""
        bucket = bucket.long()
        n = bucket.shape[0]
        hidden = self.ft_bias.numel()
        ft_weight, ft_bias, out, out_bias = self.ft.weight, self.ft_bias, self.out, self.out_bias
        if self.quantised:
            ft_weight, ft_bias = on_grid(ft_weight, fmt.QA), on_grid(ft_bias, fmt.QA)
            out, out_bias = on_grid(out, fmt.QB), on_grid(out_bias, fmt.QA * fmt.QB)
        both = SquaredClippedRelu.apply(FeatureSums.apply(features, ft_weight), ft_bias)
        # Each half times its half of the output weights, without the copy
        # (and its backward's zero-filled gradients) that joining them costs.
        halves = torch.bmm(both.view(2, n, hidden),
                           out.view(-1, 2, hidden).permute(1, 2, 0)).sum(0)
        return halves.gather(1, bucket[:, None]).squeeze(1) + out_bias[bucket]

    def clip(self):
        # The engine forms crelu times an output weight in 16 bits.
        limit = fmt.OUT_WEIGHT_LIMIT / fmt.QB
        with torch.no_grad():
            self.out.clamp_(-limit, limit)
            limit_ft = 32000 / fmt.QA / 34
            self.ft.weight.clamp_(-limit_ft, limit_ft)


def float_network(path):
    """The float network whose export is the file at `path`: its integers
    back in their units."""
    q = fmt.read(path, widen=True)
    net = Net(hidden=q.hidden, buckets=q.buckets)
    with torch.no_grad():
        net.ft.weight.zero_()
        net.ft.weight[:fmt.INPUTS] = torch.tensor(q.ft_weight, dtype=torch.float32).view(
            fmt.INPUTS, q.hidden) / fmt.QA
        net.ft_bias[:] = torch.tensor(q.ft_bias, dtype=torch.float32) / fmt.QA
        net.out[:] = torch.tensor(q.out_weight, dtype=torch.float32).view(q.buckets, -1) / fmt.QB
        net.out_bias[:] = torch.tensor(q.out_bias, dtype=torch.float32) / (fmt.QA * fmt.QB)
    return net


def export(net, folder):
    hidden = net.ft_bias.numel()
    ft_w = net.ft.weight.detach().numpy()[:fmt.INPUTS]
    ft_w = np.round(ft_w * fmt.QA).astype(np.int64).clip(-32767, 32767)
    ft_b = np.round(net.ft_bias.detach().numpy() * fmt.QA).astype(np.int64).clip(-32767, 32767)
    out_w = np.round(net.out.detach().numpy() * fmt.QB).astype(np.int64)
    out_w = out_w.clip(-fmt.OUT_WEIGHT_LIMIT, fmt.OUT_WEIGHT_LIMIT)
    out_b = np.round(net.out_bias.detach().numpy() * fmt.QA * fmt.QB).astype(np.int64)
    return fmt.write(folder, ft_w.ravel().tolist(), ft_b.tolist(), out_w.ravel().tolist(),
                     out_b.tolist(), hidden=hidden, buckets=net.out.shape[0])


def progress(text, done, total, started):
    width = 30
    filled = int(width * done / max(total, 1))
    rate = done / max(time.time() - started, 1e-9)
    sys.stderr.write("\r%s [%s%s] %3d%%  %.0f positions/s " %
                     (text, "#" * filled, "." * (width - filled), 100 * done // max(total, 1),
                      rate))
    sys.stderr.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("data", nargs="+", help="data files or folders of data-*.bin")
    parser.add_argument("--out", required=True, help="folder (or path) for the network file")
    parser.add_argument("--epochs", type=int, default=7)
    parser.add_argument("--batch", type=int, default=16384)
    parser.add_argument("--lr", type=float, default=2e-3)
    parser.add_argument("--lr-drop", type=float, default=0.3, help="learning rate factor at 70%%")
    parser.add_argument("--lambda", dest="lam", type=float, default=0.6,
                        help="weight of the search score against the game result")
    parser.add_argument("--k", type=float, default=NETWORK_SCALE,
                        help="the network's scale: its win chance is sigmoid(output / K)")
    parser.add_argument("--score-k", type=float, default=0,
                        help="the data's scale, sigmoid(score / K) (0: fitted to each source's "
                        "results)")
    parser.add_argument("--validation", type=float, default=0.02, help="share held out")
    parser.add_argument("--held-out", choices=("positions", "games"), default="positions",
                        help="hold out single positions, or runs of %d consecutive records "
                        "(whole games: a fairer loss for networks that can learn the games)"
                        % HELD_OUT_RUN)
    parser.add_argument("--max-positions", type=int, default=0)
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--skip-damaged", action="store_true")
    parser.add_argument("--log", default=None, help="append each epoch's losses to this file")
    parser.add_argument("--init", default=None,
                        help="a network file to start from instead of random weights (to go on "
                        "training it on new data)")
    parser.add_argument("--quantised", action="store_true",
                        help="train through the file's rounding: the forward passes use the "
                        "weights as the file will hold them, so that steps smaller than the "
                        "file's units (going on from a network with a low learning rate) are "
                        "not lost to the export")
    parser.add_argument("--checkpoints", default=None,
                        help="a folder that gets the network of every epoch (its name in the log)")
    args = parser.parse_args()
    if args.checkpoints:
        os.makedirs(args.checkpoints, exist_ok=True)
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    torch.set_num_interop_threads(max(1, min(args.threads, SLICES)))
    rng = np.random.default_rng(args.seed)
    start = None
    if args.init:
        # Read before the data, so that a wrong file is told at once.
        try:
            start = float_network(args.init)
        except (OSError, ValueError) as exc:
            raise SystemExit("--init %s: %s" % (args.init, exc))

    files, parts = [], []
    for item in args.data:
        item_files = data_files(item)
        if not item_files:
            continue
        loaded = [load_file(f, args.skip_damaged) for f in item_files]
        score = np.concatenate([p[2] for p in loaded])
        result = np.concatenate([p[3] for p in loaded])
        # Each source's scores become win chances by their own scale: a
        # network's scores, say, need not run as steep as the design's.
        k = args.score_k or fitted_scale(score, result)
        print("%s: %d positions, win chance sigmoid(score / %g)%s" %
              (item, len(score), k, "" if args.score_k else ", fitted to its results"),
              file=sys.stderr)
        del score, result
        for us, kings, score, result, bucket in loaded:
            target = blended_target(score, result, k, args.lam)
            parts.append((us, kings, target.astype(np.float32), bucket))
        del loaded
        files += item_files
    if not files:
        raise SystemExit("no data files in %s" % " ".join(args.data))
    # Join the sources into arrays made once, freeing each source as it is
    # copied: the peak stays near one copy of the data, not two.
    total = sum(len(p[1]) for p in parts)
    us, kings, target, bucket = (np.empty((total,) + a.shape[1:], a.dtype) for a in parts[0])
    at = 0
    while parts:
        part = parts.pop(0)
        for joined, a in zip((us, kings, target, bucket), part):
            joined[at:at + len(a)] = a
        at += len(part[1])
        del part
    valid_idx, train_idx = held_out(len(target), args.validation, args.max_positions,
                                    args.held_out == "games", rng)
    n = len(valid_idx) + len(train_idx)
    held = len(valid_idx)
    if args.epochs > 0 and len(train_idx) == 0:
        # Training on nothing would write the starting weights back as if trained.
        raise SystemExit("no positions left to train on: all %d held out%s" % (
            held, " (whole games are held out as runs of %d records; give more data or "
            "--held-out positions)" % HELD_OUT_RUN if args.held_out == "games" else ""))
    print("%d positions from %d files: %d for training, %d held out" %
          (n, len(files), len(train_idx), held), file=sys.stderr)

    keep_freed_memory()
    net = start if start is not None else Net()
    net.quantised = args.quantised
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    drop_at = max(1, int(args.epochs * 0.7))

    def validate():
        return mean_loss(net, us, kings, bucket, target, valid_idx, args.k)

    print("epoch 0 validation loss %.6f" % validate(), file=sys.stderr)
    for epoch in range(1, args.epochs + 1):
        if epoch == drop_at + 1:
            for group in optimiser.param_groups:
                group["lr"] *= args.lr_drop
        rng.shuffle(train_idx)
        started = time.time()
        running, batches = 0.0, 0
        for start in range(0, len(train_idx), args.batch):
            idx = train_idx[start:start + args.batch]
            optimiser.zero_grad()
            loss = batch_loss(net, *batch(us, kings, bucket, target, idx), args.k)
            loss.backward()
            optimiser.step()
            net.clip()
            running += float(loss)
            batches += 1
            if batches % 20 == 0:
                progress("epoch %d" % epoch, start + len(idx), len(train_idx), started)
        progress("epoch %d" % epoch, len(train_idx), len(train_idx), started)
        v = validate()
        line = "epoch %d train loss %.6f validation loss %.6f (%.0f s)" % (
            epoch, running / max(batches, 1), v, time.time() - started)
        print("\n" + line, file=sys.stderr)
        if args.checkpoints:
            line += ": " + export(net, args.checkpoints)
        if args.log:
            with open(args.log, "a") as f:
                f.write(line + "\n")
    path = export(net, args.out)
    print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
