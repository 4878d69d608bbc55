#!/usr/bin/env python3
"""Speed against two peers, measured side by side in one run.

    scripts/speed.py [--engine build/release/zentrik] [--runs 3] [--movetime 2500]

Perft: zentrik's `perft D FEN` mode against Debian stockfish's `go perft D`
(start position depth 6, Kiwipete depth 5). Our time is the wall time of the
whole process (table set-up included); Stockfish's is the time from sending
`go perft` to its "Nodes searched" line, with the engine already loaded.
Both count the same leaves, so the rate ratio is their time over ours.

Search: `go movetime` with Threads 1 and the default Hash, against Debian
glaurung, on Kiwipete, a quiet middlegame and an endgame; the rate is the
nodes over the time of the engine's last info line that reports both.

Runs alternate ours and theirs so that the load of a shared machine hits
both alike; each figure is the median of the runs. Nothing is installed: the
peers come from PATH (and /usr/games); `apt-get install stockfish glaurung`
provides them.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

PERFT_CASES = [
    ("start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6),
    ("Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5),
]

SEARCH_CASES = [
    ("Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("quiet middlegame", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"),
    ("endgame", "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1"),
]


def find_peer(name):
    path = shutil.which(name) or shutil.which(name, path="/usr/games")
    if not path:
        sys.exit(f"{name} not found on PATH: apt-get install stockfish glaurung")
    return path


class Uci:
    """A UCI engine over pipes."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("engine ended before " + prefix)
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def ready(self):
        self.send("isready")
        self.wait_for("readyok")

    def close(self):
        try:
            self.send("quit")
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        self.proc.wait(timeout=10)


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


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine", default="build/release/zentrik")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--movetime", type=int, default=2500)
    ap.add_argument("--skip-perft", action="store_true")
    ap.add_argument("--skip-search", action="store_true")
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
        gl = Uci(find_peer("glaurung"))
        gl_setup = ["setoption name Threads value 1"]
        print(f"search: node rate at go movetime {args.movetime}, zentrik / glaurung (Threads 1)")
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


if __name__ == "__main__":
    main()
