#!/usr/bin/env python3
"""The node rate's cost of Syzygy tables in the middlegame: the same fixed
depth searches of three middlegame positions, each in a fresh engine
process, with SyzygyPath empty and set to the tables, the two alternating
round after round so that the machine's load falls on both alike. Far from
the tables the searches are the same node for node (the script checks
that), so the rate ratio is the price of the probe's tests alone.

  scripts/tb_speed.py [--rounds 5] [--depth 11] [--engine build/release/zentrik] [--tables DIR]

Prints, per position, the median time of each and the ratio, and the ratio
over all (tables / none: 1.00 means no cost; 0.97 would be a 3% loss).
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess, shared_dir  # noqa: E402

POSITIONS = [
    "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "2r2rk1/1bqnbppp/pp1ppn2/8/2PNP3/1PN1BP2/P2QB1PP/2RR2K1 w - - 0 14",
]


def tables_folder(given):
    """The tables named on the command line, else the shared ones."""
    return given or os.path.join(shared_dir() or "..", "syzygy")


def search(engine, fen, depth, tables, options=()):
    """Nodes and ms of a fixed-depth search in a fresh process; `options`
    (name, value pairs) are set before the path."""
    e = UciProcess([engine])
    try:
        e.handshake()
        for name, value in options:
            e.set_option(name, value)
        if tables:
            e.set_option("SyzygyPath", tables)
        e.ready(30)
        e.send("position fen " + fen)
        e.send("go depth %d" % depth)
        lines, ok = e.collect_until("bestmove", 300)
        if not ok:
            raise RuntimeError("no bestmove")
        last = [l for l in lines if l.startswith("info score ")][-1].split()
        return int(last[last.index("nodes") + 1]), int(last[last.index("time") + 1])
    finally:
        e.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--depth", type=int, default=11)
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--tables", default=None)
    args = parser.parse_args()
    tables = tables_folder(args.tables)
    ratios = []
    for fen in POSITIONS:
        times = {False: [], True: []}
        nodes = {}
        for _ in range(args.rounds):
            for with_tables in (False, True):
                n, t = search(args.engine, fen, args.depth, tables if with_tables else None)
                nodes.setdefault(with_tables, n)
                if nodes[with_tables] != n:
                    sys.exit("node counts differ between runs")
                times[with_tables].append(t)
        if nodes[False] != nodes[True]:
            print("note: node counts differ (%d without, %d with tables)" % (nodes[False], nodes[True]))
        plain, probing = statistics.median(times[False]), statistics.median(times[True])
        ratio = plain / probing  # rate with tables over rate without
        ratios.append(ratio)
        print("%s: %d nodes, median %d ms without, %d ms with tables: rate ratio %.3f" %
              (fen, nodes[False], plain, probing, ratio))
    print("rate with tables / without: %.3f (geometric mean of %d positions)" %
          (statistics.geometric_mean(ratios), len(ratios)))


if __name__ == "__main__":
    main()
