#!/usr/bin/python3
"""The training road's own checks, beside the engine's: a record written by
nnue_data.py reads back in nnue_train.py as the features nnue_format.py
defines (the engine's), the float network and its quantised file agree on
the score (exactly when it trains through the file's rounding), the
trainer's own backward passes give PyTorch's gradients, the gradients do
not depend on the thread count, the data's score scale is fitted to its
results, and damaged data is reported with its offset.

Needs Debian's python3-torch and python3-numpy (run with /usr/bin/python3);
exits 77 (skipped) without them or without the python-chess copy.
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts")
sys.path.insert(0, SCRIPTS)

try:
    import numpy as np
    import torch
except ImportError:
    print("skipped: no torch or numpy for this python")
    sys.exit(77)

import nnue_data  # noqa: E402
import nnue_format as fmt  # noqa: E402
import nnue_train  # noqa: E402
from uci_process import import_python_chess, shared_dir  # noqa: E402

if not shared_dir() or not import_python_chess(os.path.join(shared_dir(), "clients")):
    print("skipped: no python-chess copy in the shared data")
    sys.exit(77)
import chess  # noqa: E402

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 3 7",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 11 40",
    "8/8/4k3/8/8/3QK3/8/8 b - - 0 1",
    # Kings castled to either side: each side's features in another set.
    "r4rk1/pp3ppp/8/8/8/8/PPP2PPP/2KR3R w - - 0 1",
    # One king in the castled corner (h1), the other beside it (f8).
    "5k2/5ppp/8/8/8/8/6PP/6RK b - - 0 1",
]


def write_records(path, fens, scores, results):
    with open(path, "wb") as f:
        for fen, score, result in zip(fens, scores, results):
            f.write(nnue_data.pack(chess.Board(fen), score, result))


def expected_features(fen):
    pieces, stm = fmt.board_pieces(fen)
    kings = {c: s for c, k, s in pieces if k == 6}
    us = sorted(fmt.feature(stm, c, k, s, kings[stm]) for c, k, s in pieces)
    them = sorted(fmt.feature(stm ^ 1, c, k, s, kings[stm ^ 1]) for c, k, s in pieces)
    return us, them, stm, len(pieces)


def network_inputs(path):
    """A data file's positions as the trainer hands them to the network:
    features (the side to move's rows, then the other side's) and buckets."""
    us, kings, _, _, bucket = nnue_train.load_file(path, False)
    features, buckets, _ = nnue_train.batch(us, kings, bucket, np.zeros(len(us), np.float32),
                                            np.arange(len(us)))
    return features, buckets


def random_float_network(seed):
    """A float network with weights of every size the trained ones reach,
    off the file's grid."""
    torch.manual_seed(seed)
    net = nnue_train.Net()
    with torch.no_grad():
        net.ft.weight.uniform_(-0.08, 0.08)
        net.ft.weight[nnue_train.PAD].zero_()
        net.out.uniform_(-0.5, 0.5)
        net.out_bias.uniform_(-0.5, 0.5)
    return net


class TrainingRoad(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "data-s1-w0.bin")

    def tearDown(self):
        self.dir.cleanup()

    def test_records_read_back_as_the_engines_features(self):
        scores = [35, -120, 480, -2000, 77, -15]
        results = [1, 2, 0, 0, 1, 2]  # for white
        write_records(self.path, FENS, scores, results)
        _, _, score, result, bucket = nnue_train.load_file(self.path, False)
        # The training makes the other side's rows from the side to move's.
        features, _ = network_inputs(self.path)
        n = len(FENS)
        for i, fen in enumerate(FENS):
            want_us, want_them, stm, count = expected_features(fen)
            for row, want in ((features[i], want_us), (features[n + i], want_them)):
                self.assertEqual(sorted(int(v) for v in row if v != nnue_train.PAD), want, fen)
            self.assertEqual(score[i], scores[i])
            self.assertEqual(result[i], (results[i] / 2) if stm == 0 else 1 - results[i] / 2)
            self.assertEqual(bucket[i], fmt.bucket_of(count))

    def test_the_quantised_file_scores_as_the_float_network(self):
        net = random_float_network(3)
        path = nnue_train.export(net, self.dir.name)
        self.assertEqual(os.path.basename(path), fmt.network_name(fmt.read(path).sha))
        quantised = fmt.read(path)
        write_records(self.path, FENS, [0] * len(FENS), [1] * len(FENS))
        features, bucket = network_inputs(self.path)
        with torch.no_grad():
            floats = net(features, bucket) * fmt.SCALE
        # The file's weights back in a float network (nnue_loss.py scores
        # networks on fresh data with it, --init goes on training it).
        with torch.no_grad():
            back = nnue_train.float_network(path)(features, bucket) * fmt.SCALE
        for fen, f, b in zip(FENS, floats.tolist(), back.tolist()):
            # Rounding each weight to its unit moves the score a little; a mix-up of
            # features, halves or buckets moves it by hundreds.
            self.assertAlmostEqual(fmt.reference_eval(quantised, fen), f, delta=10 + 0.05 * abs(f),
                                   msg=fen)
            self.assertAlmostEqual(b, f, delta=10 + 0.05 * abs(f), msg=fen)

    def test_quantised_training_sees_the_files_weights(self):
        # With --quantised the forward pass is that of the weights rounded as
        # the export rounds them, to within the engine's integer truncations,
        # and the gradient is the one those rounded weights get: training
        # steps smaller than a unit add up instead of vanishing at the export.
        net = random_float_network(5)
        net.quantised = True
        path = nnue_train.export(net, self.dir.name)
        rounded = nnue_train.float_network(path)
        write_records(self.path, FENS, [0] * len(FENS), [1] * len(FENS))
        features, bucket = network_inputs(self.path)
        ours, theirs = net(features, bucket), rounded(features, bucket)
        (ours ** 2).sum().backward()
        (theirs ** 2).sum().backward()
        self.assertTrue(torch.allclose(ours, theirs, atol=1e-6))
        for (name, p), q in zip(net.named_parameters(), rounded.parameters()):
            self.assertGreater(float(p.grad.abs().sum()), 0, name)
            self.assertTrue(torch.allclose(p.grad, q.grad, atol=1e-6), name)
        quantised = fmt.read(path)
        for fen, f in zip(FENS, (ours.detach() * fmt.SCALE).tolist()):
            self.assertAlmostEqual(fmt.reference_eval(quantised, fen), f, delta=2, msg=fen)

    def test_the_gradients_are_pytorchs_own(self):
        # The feature sums, the activation and the output halves have backward
        # passes of the trainer's own: a wrong one would train quietly towards
        # nothing. Compared with PyTorch's plain steps, every parameter.
        torch.manual_seed(4)
        net = nnue_train.Net()
        write_records(self.path, FENS, [0] * len(FENS), [1] * len(FENS))
        features, b = network_inputs(self.path)
        b = b.long()
        u, t = features[:len(b)], features[len(b):]
        ours = net(torch.cat([u, t]), b)
        (ours ** 2).sum().backward()
        grads = {name: p.grad.clone() for name, p in net.named_parameters()}
        net.zero_grad()
        both = torch.clamp(net.ft(torch.cat([u, t])) + net.ft_bias, 0, 1) ** 2
        x = torch.cat([both[:len(u)], both[len(u):]], dim=1)
        plain = (x @ net.out.t()).gather(1, b[:, None]).squeeze(1) + net.out_bias[b]
        (plain ** 2).sum().backward()
        self.assertTrue(torch.allclose(ours, plain, atol=1e-6))
        for name, p in net.named_parameters():
            self.assertTrue(torch.allclose(grads[name], p.grad, atol=1e-6), name)
        self.assertEqual(float(grads["ft.weight"][nnue_train.PAD].abs().sum()), 0.0)

    def test_the_data_scale_is_fitted_to_the_results(self):
        rng = np.random.default_rng(6)
        for k in (180.0, 420.0):
            score = rng.uniform(-1500, 1500, 200000).astype(np.float32)
            result = (rng.random(200000) < 1 / (1 + np.exp(-score / k))).astype(np.float32)
            self.assertAlmostEqual(nnue_train.fitted_scale(score, result), k, delta=20)

    def run_trainer(self, *extra):
        return subprocess.run([sys.executable, os.path.join(SCRIPTS, "nnue_train.py"), self.dir.name,
                               "--epochs", "1", "--threads", "2", "--out", self.dir.name, *extra],
                              capture_output=True, text=True)

    def test_the_gradients_do_not_depend_on_the_thread_count(self):
        # The table's gradient is summed in slices side by side; if their
        # count followed --threads, the same command would train another
        # network on another machine. Bit for bit, on random positions.
        gen = torch.Generator().manual_seed(8)
        features = torch.randint(0, fmt.INPUTS + 1, (2 * 16384, 32), generator=gen)
        bucket = torch.randint(0, fmt.BUCKETS, (16384,), generator=gen)
        torch.manual_seed(8)
        net = nnue_train.Net()
        grads = []
        before = torch.get_num_threads()
        try:
            for threads in (1, 4):
                torch.set_num_threads(threads)
                net.zero_grad()
                (net(features, bucket) ** 2).sum().backward()
                grads.append([p.grad.clone() for p in net.parameters()])
        finally:
            torch.set_num_threads(before)
        for one, four in zip(*grads):
            self.assertTrue(torch.equal(one, four))

    def test_whole_games_are_held_out_as_runs_of_records(self):
        run = nnue_train.HELD_OUT_RUN
        n = 50 * run + 123
        for max_positions in (0, 20 * run):
            valid, train = nnue_train.held_out(n, 0.1, max_positions, True,
                                               np.random.default_rng(2))
            self.assertFalse(set(valid.tolist()) & set(train.tolist()))
            self.assertFalse(set((valid // run).tolist()) & set((train // run).tolist()))
            want = max_positions or n
            self.assertAlmostEqual(len(valid) + len(train), want, delta=run)
            self.assertAlmostEqual(len(valid) / want, 0.1, delta=0.05)
        # One by one, the split of every earlier network, unchanged.
        valid, train = nnue_train.held_out(1000, 0.02, 0, False, np.random.default_rng(1))
        order = np.random.default_rng(1).permutation(1000)
        self.assertEqual(valid.tolist(), order[:20].tolist())
        self.assertEqual(train.tolist(), order[20:].tolist())

    def test_no_network_is_written_when_everything_is_held_out(self):
        # Fewer records than one held-out run of whole games: nothing is left
        # to train on, and a network written anyway would pass for trained.
        n = 10 * len(FENS)
        write_records(self.path, FENS * 10, [50] * n, [1] * n)
        done = self.run_trainer("--held-out", "games")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("no positions left to train on: all %d held out" % n, done.stderr)
        self.assertEqual(done.stdout, "")

    def test_init_starts_from_the_files_own_weights(self):
        # Trained for no epoch from a file, the trainer writes that file back
        # byte for byte: every weight, bias and bucket in its place and unit.
        start = fmt.write(os.path.join(self.dir.name, "start.nnue"), *fmt.random_network(9))
        n = 10 * len(FENS)
        write_records(self.path, FENS * 10, [50] * n, [1] * n)
        out = os.path.join(self.dir.name, "out")
        os.mkdir(out)
        done = self.run_trainer("--init", start, "--epochs", "0", "--out", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(start, "rb") as a, open(done.stdout.strip(), "rb") as b:
            self.assertEqual(a.read(), b.read())
        # nnue_loss.py reads networks back the same way: one loss for both.
        scored = subprocess.run([sys.executable, os.path.join(SCRIPTS, "nnue_loss.py"), start,
                                 done.stdout.strip(), "--data", self.path, "--threads", "2"],
                                capture_output=True, text=True)
        self.assertEqual(scored.returncode, 0, scored.stderr)
        lines = scored.stdout.splitlines()
        self.assertIn("%d positions from 1 files" % n, lines[0])
        losses = [line.split(None, 1)[1] for line in lines[1:]]
        self.assertEqual(len(losses), 2, scored.stdout)
        self.assertEqual(losses[0], losses[1])
        # A file that is no network is refused in one line, before any training.
        bad = self.run_trainer("--init", self.path)
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn("--init %s: wrong magic" % self.path, bad.stderr)
        self.assertNotIn("Traceback", bad.stderr)

    def test_damaged_data_is_reported_with_its_offset(self):
        rng = random.Random(5)
        fens = FENS * 30
        write_records(self.path, fens, [rng.randint(-300, 300) for _ in fens], [1] * len(fens))
        with open(self.path, "r+b") as f:
            f.seek(32 * 7 + 24)   # the score of record 7: its checksum no longer holds
            f.write(b"\x01\x7f")
            # Record 9: a result that does not exist, under a checksum that holds.
            f.seek(32 * 9)
            body = bytearray(f.read(32))
            body[26] = 3
            body[31] = sum(body[:31]) & 0xFF
            f.seek(32 * 9)
            f.write(body)
            f.seek(0, 2)
            f.write(b"\x00" * 5)  # a record cut short at the end
        cases = [("damaged record at offset %d: checksum mismatch" % (32 * 7)),
                 ("damaged record at offset %d: result out of range" % (32 * 9)),
                 ("truncated record at offset %d (5 bytes of 32)" % (32 * len(fens)))]
        failed = self.run_trainer()
        self.assertNotEqual(failed.returncode, 0)
        for text in cases:
            self.assertIn(text, failed.stderr)
        self.assertFalse([n for n in os.listdir(self.dir.name) if n.endswith(".nnue")])
        skipped = self.run_trainer("--skip-damaged")
        self.assertEqual(skipped.returncode, 0, skipped.stderr)
        for text in cases:
            self.assertIn(text, skipped.stderr)
        self.assertIn("%d positions from 1 files" % (len(fens) - 2), skipped.stderr)
        fmt.read(skipped.stdout.strip())


if __name__ == "__main__":
    unittest.main()
