#!/usr/bin/env python3
"""Speed against two peers, measured side by side in one run.

    scripts/speed.py [--engine build/release/zentrik] [--runs 3] [--movetime 2500]
                     [--skip-perft] [--skip-search] [--hash MB] [--threads 1,2,4,8] [--nnue]

Perft: zentrik's `perft D FEN` mode against Debian stockfish's `go perft D`
(start position depth 6, Kiwipete depth 5). Our time is the wall time of the
whole process (table set-up included); Stockfish's is the time from sending
`go perft` to its "Nodes searched" line, with the engine already loaded.
Both count the same leaves, so the rate ratio is their time over ours.

Search: `go movetime` with Threads 1 and the default Hash, against Debian
glaurung, on Kiwipete, a quiet middlegame and an endgame; the rate is the
nodes over the time of the engine's last info line that reports both.
`--hash MB` runs ours at another table size: at Hash 1 the table stays in
the core's cache, so the two runs side by side show what the table's memory
waits cost (the searches differ, so only the rates compare).

Threads (only with --threads LIST): the node rate at each Threads value of
the list, ours and that of every peer found (stockfish, ethereal-chess,
glaurung; Glaurung takes at most 8), on Kiwipete and the quiet middlegame,
each with its ratio to the 1-thread rate (to the smallest value when 1 is
not in the list). `--skip-perft --skip-search --threads 1,2,4,8` prints
that section alone.

Network (only with --nnue): on the search positions, our node rate with
`Use NNUE true` (the built-in network, or `--eval-file FILE`) against ours
with the design's evaluation and against Debian stockfish with its own
default network, Threads 1 each, and the median of the positions of each
ratio. `--skip-perft --skip-search --nnue` prints that section alone.

Runs alternate ours and theirs so that the load of a shared machine hits
both alike; each figure is the median of the runs. Nothing is installed: the
peers come from PATH (and /usr/games); `apt-get install stockfish glaurung`
provides them.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess, find_program, int_list  # noqa: E402

PERFT_CASES = [
    ("start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6),
    ("Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5),
]

SEARCH_CASES = [
    ("Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("quiet middlegame", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"),
    ("endgame", "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1"),
]


# Thread scaling: the positions of the search comparison with the most
# branching, and the peers that declare Threads.
SCALING_CASES = SEARCH_CASES[:2]
SCALING_PEERS = [("stockfish", "stockfish"), ("ethereal", "ethereal-chess"), ("glaurung", "glaurung")]


def find_peer(name):
    path = find_program(name)
    if not path:
        sys.exit(f"{name} not found on PATH: apt-get install stockfish glaurung")
    return path


class Uci(UciProcess):
    """A peer or our engine, handshaken; waits without a time-out and stops
    the run when the engine ends."""

    def __init__(self, path):
        super().__init__([path])
        self.send("uci")
        self.wait_for("uciok")

    def wait_for(self, prefix):
        """Every line up to the first that begins with prefix."""
        lines, finished = self.collect_until(prefix)
        if not finished:
            raise RuntimeError(f"{self.name} ended before {prefix}")
        return lines

    def ready(self):
        self.send("isready")
        self.wait_for("readyok")

    def close(self):
        super().close(timeout=10)


def stockfish_perft(sf, fen, depth):
    sf.send("position fen " + fen)
    sf.ready()
    start = time.perf_counter()
    sf.send(f"go perft {depth}")
    lines = sf.wait_for("Nodes searched")
    elapsed = time.perf_counter() - start
    return int(lines[-1].split()[-1]), elapsed


def our_perft(engine, fen, depth):
    start = time.perf_counter()
    out = subprocess.run([engine, "perft", str(depth), fen], capture_output=True, text=True,
                         check=True).stdout
    elapsed = time.perf_counter() - start
    # The count table: depth, all, then the six kinds.
    rows = [w for w in (l.split() for l in out.splitlines())
            if len(w) == 8 and all(x.isdigit() for x in w) and w[0] == str(depth)]
    return int(rows[0][1]), elapsed


def search_rate(eng, fen, movetime, setup=()):
    for line in setup:
        eng.send(line)
    eng.send("ucinewgame")
    eng.send("position fen " + fen)
    eng.ready()
    eng.send(f"go movetime {movetime}")
    lines = eng.wait_for("bestmove")
    for line in reversed(lines):
        words = line.split()
        if words[:1] != ["info"] or "nodes" not in words or "time" not in words:
            continue
        nodes = int(words[words.index("nodes") + 1])
        ms = int(words[words.index("time") + 1])
        if ms > 0:
            return nodes / ms * 1000.0
    raise RuntimeError("no info line with nodes and time")


def thread_scaling(args):
    """Node rates at each Threads value for us and every peer found, one
    measurement of each engine in turn so that the machine's load falls on
    all alike; each figure the median of the runs."""
    engines = [("zentrik", args.engine)]
    for label, program in SCALING_PEERS:
        path = find_program(program)
        if path:
            engines.append((label, path))
        else:
            print(f"  ({program} not found: left out)")
    counts = args.threads
    base = 1 if 1 in counts else min(counts)
    processes = {label: Uci(path) for label, path in engines}
    print(f"threads: node rate at go movetime {args.movetime}, and its ratio to {base} thread"
          f"{'s' if base > 1 else ''} (median of {args.runs} runs)")
    ratios = {label: {n: [] for n in counts} for label, _ in engines}
    for name, fen in SCALING_CASES:
        rates = {label: {n: [] for n in counts} for label, _ in engines}
        for _ in range(args.runs):
            for n in counts:
                for label, _ in engines:
                    setup = [f"setoption name Threads value {n}"]
                    rates[label][n].append(search_rate(processes[label], fen, args.movetime, setup))
        print(f"  {name:17s} threads" + "".join(f"{n:>8d}" for n in counts))
        for label, _ in engines:
            medians = {n: statistics.median(rates[label][n]) for n in counts}
            for n in counts:
                ratios[label][n].append(medians[n] / medians[base])
            print(f"    {label:13s} M nodes/s" + "".join(f"{medians[n] / 1e6:8.2f}" for n in counts))
            print(f"    {'':13s} ratio    " + "".join(f"{medians[n] / medians[base]:7.2f}x" for n in counts),
                  flush=True)
    print(f"  ratio N / {base}, median of the positions")
    for label, _ in engines:
        print(f"    {label:13s}          " + "".join(
            f"{statistics.median(ratios[label][n]):7.2f}x" for n in counts))
    for process in processes.values():
        process.close()


def network_speed(args):
    """Our node rate with the network over ours with the design's evaluation
    and over Stockfish's with its own network, one run of each in turn."""
    design, network, sf = Uci(args.engine), Uci(args.engine), Uci(find_peer("stockfish"))
    network.send("setoption name Use NNUE value true")
    if args.eval_file:
        network.send("setoption name EvalFile value " + args.eval_file)
    setup = ["setoption name Threads value 1"]
    print(f"network: node rate at go movetime {args.movetime}, Threads 1: zentrik with the network / "
          f"zentrik with the design's evaluation, and / stockfish (its own network)")
    by_design, by_stockfish = [], []
    for name, fen in SEARCH_CASES:
        rates = {"design": [], "network": [], "stockfish": []}
        for _ in range(args.runs):
            rates["design"].append(search_rate(design, fen, args.movetime, setup))
            rates["network"].append(search_rate(network, fen, args.movetime, setup))
            rates["stockfish"].append(search_rate(sf, fen, args.movetime, setup))
        m = {k: statistics.median(v) for k, v in rates.items()}
        by_design.append(m["network"] / m["design"])
        by_stockfish.append(m["network"] / m["stockfish"])
        print(f"  {name:17s}: network {m['network'] / 1e6:5.2f}, design {m['design'] / 1e6:5.2f}, "
              f"stockfish {m['stockfish'] / 1e6:5.2f} M nodes/s; network / design "
              f"{by_design[-1]:.2f}x, network / stockfish {by_stockfish[-1]:.2f}x", flush=True)
    print(f"  median of the positions: network / design {statistics.median(by_design):.2f}x, "
          f"network / stockfish {statistics.median(by_stockfish):.2f}x")
    for process in (design, network, sf):
        process.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine", default=DEFAULT_ENGINE)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--movetime", type=int, default=2500)
    ap.add_argument("--skip-perft", action="store_true")
    ap.add_argument("--skip-search", action="store_true")
    ap.add_argument("--hash", type=int, default=None, metavar="MB",
                    help="our engine's Hash in the search comparison (default: the engine's own 256 MB); "
                         "Hash 1 keeps the table in the core's own cache and so shows what its memory waits cost")
    ap.add_argument("--threads", type=int_list, default=None, metavar="LIST",
                    help="also the node rate at each of these Threads values (e.g. 1,2,4,8), ours and the peers'")
    ap.add_argument("--nnue", action="store_true",
                    help="also the node rate with the network against the design's and Stockfish's")
    ap.add_argument("--eval-file", help="with --nnue: the network file (default: the built-in one)")
    args = ap.parse_args()
    if not os.access(args.engine, os.X_OK):
        sys.exit(f"{args.engine}: not an executable (build the release preset first)")

    if not args.skip_perft:
        sf = Uci(find_peer("stockfish"))
        sf.send("setoption name Threads value 1")
        print("perft: leaf rate, zentrik / stockfish (go perft)")
        for name, fen, depth in PERFT_CASES:
            ratios, ours_t, theirs_t = [], [], []
            for _ in range(args.runs):
                n_ours, t_ours = our_perft(args.engine, fen, depth)
                n_theirs, t_theirs = stockfish_perft(sf, fen, depth)
                if n_ours != n_theirs:
                    sys.exit(f"{name}: perft {depth} counts differ: {n_ours} vs {n_theirs}")
                ours_t.append(t_ours)
                theirs_t.append(t_theirs)
                ratios.append(t_theirs / t_ours)
            print(f"  {name:17s} depth {depth}: {n_ours} leaves, zentrik "
                  f"{statistics.median(ours_t) * 1000:6.0f} ms, stockfish "
                  f"{statistics.median(theirs_t) * 1000:6.0f} ms, ratio "
                  f"{statistics.median(ratios):.2f}x  (runs: "
                  + " ".join(f"{r:.2f}" for r in ratios) + ")", flush=True)
        sf.close()

    if not args.skip_search:
        ours = Uci(args.engine)
        if args.hash is not None:
            ours.send(f"setoption name Hash value {args.hash}")
        gl = Uci(find_peer("glaurung"))
        gl_setup = ["setoption name Threads value 1"]
        hash_note = f", zentrik at Hash {args.hash}" if args.hash is not None else ""
        print(f"search: node rate at go movetime {args.movetime}, zentrik / glaurung (Threads 1{hash_note})")
        medians = []
        for name, fen in SEARCH_CASES:
            ratios, ours_r, theirs_r = [], [], []
            for _ in range(args.runs):
                r_ours = search_rate(ours, fen, args.movetime)
                r_theirs = search_rate(gl, fen, args.movetime, gl_setup)
                ours_r.append(r_ours)
                theirs_r.append(r_theirs)
                ratios.append(r_ours / r_theirs)
            medians.append(statistics.median(ratios))
            print(f"  {name:17s}: zentrik {statistics.median(ours_r) / 1e6:5.2f} M nodes/s, "
                  f"glaurung {statistics.median(theirs_r) / 1e6:5.2f} M nodes/s, ratio "
                  f"{medians[-1]:.2f}x  (runs: " + " ".join(f"{r:.2f}" for r in ratios) + ")",
                  flush=True)
        print(f"  median of the positions: {statistics.median(medians):.2f}x")
        ours.close()
        gl.close()

    if args.threads:
        thread_scaling(args)

    if args.nnue:
        network_speed(args)


if __name__ == "__main__":
    main()
