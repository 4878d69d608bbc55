#!/usr/bin/env python3
"""Time to depth of the parallel search against one thread.

For every position of `zentrik bench` (read from the bench's own report),
one thread searches `go movetime` (2 s by default) and the deepest
iteration it completes is the target depth D; then a fresh process with
Threads N searches `go depth D`. The figure per position is the time of N
threads to complete depth D over the time of one thread to complete it
(each the "time" of that depth's root line); printed per position and as
the median over all of them.

    scripts/time_to_depth.py [--engine build/release/zentrik] [--threads 4]
                             [--movetime 2000] [--hash 64]

A ratio of 0.5 means N threads reach the depth in half the time. Use cores
that are otherwise idle: N + 1 of them.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess  # noqa: E402

ROOT_LINE = re.compile(r"^info score .* depth (\d+) nodes \d+ time (\d+) ")


def bench_positions(engine):
    report = subprocess.run([engine, "bench", "1"], capture_output=True, text=True, check=True).stdout
    return [m.group(1) for m in re.finditer(r"^Position +\d+: +\d+ nodes +(.+)$", report, re.M)]


def depth_times(engine, fen, threads, hash_mb, go):
    """The time of the first root line of each depth the search completed."""
    e = UciProcess(engine)
    try:
        if not e.handshake():
            sys.exit("%s: no uciok" % engine)
        e.set_option("Hash", hash_mb)
        e.set_option("Threads", threads)
        if not e.ready(30):
            sys.exit("%s: no readyok" % engine)
        e.send("position fen " + fen)
        e.send(go)
        lines, finished = e.collect_until("bestmove ", timeout=600)
        if not finished:
            sys.exit("%s: no bestmove for %s" % (engine, go))
        times = {}
        for line in lines:
            m = ROOT_LINE.match(line)
            if m:
                times.setdefault(int(m.group(1)), int(m.group(2)))
        return times
    finally:
        e.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--movetime", type=int, default=2000, help="ms of the one-thread search")
    parser.add_argument("--hash", type=int, default=64)
    args = parser.parse_args()

    ratios = []
    print("%-3s %5s %8s %8s %6s  %s" % ("#", "depth", "t1 ms", "tN ms", "ratio", "FEN"))
    for index, fen in enumerate(bench_positions(args.engine), 1):
        one = depth_times(args.engine, fen, 1, args.hash, "go movetime %d" % args.movetime)
        if not one:
            continue
        depth = max(one)
        many = depth_times(args.engine, fen, args.threads, args.hash, "go depth %d" % depth)
        t1, tn = one[depth], many.get(depth)
        if tn is None or t1 == 0:
            print("%-3d %5d %8d %8s %6s  %s" % (index, depth, t1, tn, "-", fen))
            continue
        ratio = max(tn, 1) / t1
        ratios.append(ratio)
        print("%-3d %5d %8d %8d %6.2f  %s" % (index, depth, t1, tn, ratio, fen))
        sys.stdout.flush()
    if ratios:
        print("median time-to-depth ratio, %d threads / 1 thread, over %d positions: %.2f"
              % (args.threads, len(ratios), statistics.median(ratios)))


if __name__ == "__main__":
    main()
