#!/usr/bin/env python3
"""The engine's network score against scripts/nnue_format.py's reference_eval,
bit for bit, on the built executable: `zentrik eval FEN nnue FILE` for every
position of the perft suites (and, where the shared python-chess copy is
found, positions a few random moves on from them), with the vector path the
processor offers and with the portable path (ZENTRIK_NNUE_PORTABLE), for
three networks: the built-in one, a random one and one whose weights are
large enough that every sum wraps as the format says.

    nnue_reference_test.py --engine build/release/zentrik [--work DIR]
    nnue_reference_test.py --engine build/wasm/zentrik-node --vector-only --positions 40

The WebAssembly build has its SIMD128 path alone (--vector-only).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import nnue_format  # noqa: E402
import uci_process  # noqa: E402


def suite_fens():
    fens = []
    for name in ("standard.txt", "chess960.txt"):
        with open(os.path.join(ROOT, "tests", "data", name)) as f:
            fens += [line.split(";")[0].strip() for line in f if line.strip()]
    return fens


def walked_fens(fens, rng):
    """Positions a few random moves past each FEN, through python-chess."""
    shared = uci_process.shared_dir(None)
    clients = os.path.join(shared, "clients") if shared else None
    if not clients or not os.path.isdir(os.path.join(clients, "python-chess")):
        print("note: no python-chess copy, the suite positions only")
        return []
    uci_process.import_python_chess(clients)
    import chess
    out = []
    for fen in fens:
        for _ in range(2):
            board = chess.Board(fen, chess960=True)
            for _ in range(rng.randint(1, 12)):
                moves = list(board.legal_moves)
                if not moves:
                    break
                board.push(rng.choice(moves))
            if board.is_valid():
                out.append(board.fen(en_passant="fen"))
    return out


def wrapping_network(seed):
    rng = random.Random(seed)
    h, b = nnue_format.HIDDEN, nnue_format.BUCKETS
    ft_weight = [rng.randint(-9000, 9000) for _ in range(nnue_format.INPUTS * h)]
    ft_bias = [rng.randint(-32768, 32767) for _ in range(h)]
    out_weight = [rng.randint(-32768, 32767) for _ in range(b * 2 * h)]
    out_bias = [rng.randint(-2**31, 2**31 - 1) for _ in range(b)]
    return ft_weight, ft_bias, out_weight, out_bias


def engine_score(engine, fen, path, portable):
    env = dict(os.environ)
    if portable:
        env["ZENTRIK_NNUE_PORTABLE"] = "1"
    else:
        env.pop("ZENTRIK_NNUE_PORTABLE", None)
    out = subprocess.run([engine, "eval", fen, "nnue", path], capture_output=True, text=True,
                         env=env, timeout=60).stdout
    score, instructions = None, None
    for line in out.splitlines():
        if line.startswith("nnue (side to move)"):
            score = int(line.split()[-1])
        elif line.startswith("network "):
            instructions = line.split()[-1]
    return score, instructions


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--work", help="folder for the test networks (default: a temporary one)")
    parser.add_argument("--vector-only", action="store_true",
                        help="the engine's own path only (a build without the portable switch)")
    parser.add_argument("--positions", type=int, help="at most this many positions")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="zentrik-nnue-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(31)
    fens = suite_fens()
    fens += walked_fens(fens, rng)
    if args.positions:
        fens = fens[::max(1, len(fens) // args.positions)][:args.positions]

    builtin_name = open(os.path.join(ROOT, "nets", "default.txt")).read().strip()
    networks = [("built-in", os.path.join(ROOT, "nets", builtin_name)),
                ("random", nnue_format.write(os.path.join(work, "random.nnue"),
                                             *nnue_format.random_network(2))),
                ("wrapping", nnue_format.write(os.path.join(work, "wrapping.nnue"),
                                               *wrapping_network(3)))]
    failures = 0
    paths_seen = set()
    for label, path in networks:
        net = nnue_format.read(path)
        for fen in fens:
            expected = nnue_format.reference_eval(net, fen)
            for portable in (False,) if args.vector_only else (False, True):
                got, instructions = engine_score(args.engine, fen, path, portable)
                paths_seen.add(instructions)
                if got != expected:
                    failures += 1
                    print("FAIL %s network, %s path, %s: engine %s, reference %d" %
                          (label, instructions, fen, got, expected))
    print("%d networks x %d positions x %s paths: %d failures" %
          (len(networks), len(fens), sorted(p for p in paths_seen if p), failures))
    if not args.vector_only and "portable" not in paths_seen:
        print("FAIL the portable path was never taken")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
