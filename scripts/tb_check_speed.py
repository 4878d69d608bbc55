#!/usr/bin/env python3
"""What the check of the Syzygy tables' checksums costs (SyzygyVerify).

  scripts/tb_check_speed.py [--rounds 5] [--depth 13] [--engine build/release/zentrik] [--tables DIR]

Prints three figures:

- the check's time: from the SyzygyPath line sent to the engine's last
  line of the check ("Syzygy checksums: ..."), in a fresh process each
  round, median (the files come from the page cache after the first round);
- the node rate of a middlegame search (fixed depth, the same nodes either
  way) started at once after SyzygyPath, so that the check runs beside its
  first milliseconds, against the same search with SyzygyVerify off
  (nothing beside it), alternating round after round, median and ratio;
- the node rate of the same search with the check running the whole time
  beside it (another engine process that sets SyzygyPath again as soon as
  its check ends, so that it checks the set over and over: the same reading
  and hashing as a set that takes longer than the search) against the
  search alone, median and ratio.

Ratios are checked / plain node rates: 1.00 means no cost.
"""

import argparse
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tb_speed import search, tables_folder  # noqa: E402
from uci_process import DEFAULT_ENGINE, UciProcess  # noqa: E402

FEN = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1"


def check_time(engine, tables):
    e = UciProcess([engine])
    try:
        e.handshake()
        e.ready(30)
        start = time.monotonic()
        e.set_option("SyzygyPath", tables)
        lines, ok = e.collect_until("info string Syzygy checksums", 120)
        if not ok:
            raise RuntimeError("the check did not end")
        return (time.monotonic() - start) * 1000, lines[-1]
    finally:
        e.close()


def node_rate(engine, tables, verify, depth):
    options = [("SyzygyVerify", "true" if verify else "false")] if tables else []
    nodes, ms = search(engine, FEN, depth, tables, options)
    return nodes / max(ms, 1) * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--depth", type=int, default=13)
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--tables", default=None)
    args = parser.parse_args()
    tables = tables_folder(args.tables)

    times = []
    for _ in range(args.rounds):
        ms, last = check_time(args.engine, tables)
        times.append(ms)
    print("check of %s: median %.1f ms over %d rounds (%s)" %
          (tables, statistics.median(times), args.rounds, " ".join("%.1f" % t for t in times)))
    print("  last line: %s" % last)

    rates = {"plain": [], "checked": []}
    for _ in range(args.rounds):
        rates["plain"].append(node_rate(args.engine, tables, False, args.depth))
        rates["checked"].append(node_rate(args.engine, tables, True, args.depth))
    plain, checked = statistics.median(rates["plain"]), statistics.median(rates["checked"])
    print("search right after SyzygyPath, depth %d: %.0f nps with the check, %.0f without: ratio %.3f" %
          (args.depth, checked, plain, checked / plain))

    stop = threading.Event()
    runs = [0]

    def verify_loop():
        e = UciProcess([args.engine])
        try:
            e.handshake()
            e.ready(30)
            while not stop.is_set():
                e.set_option("SyzygyPath", tables)
                e.collect_until("info string Syzygy checksums", 120)
                runs[0] += 1
        finally:
            e.close()

    alone, beside = [], []
    for _ in range(args.rounds):
        alone.append(node_rate(args.engine, None, False, args.depth))
        stop.clear()
        worker = threading.Thread(target=verify_loop)
        worker.start()
        beside.append(node_rate(args.engine, None, False, args.depth))
        stop.set()
        worker.join()
    a, b = statistics.median(alone), statistics.median(beside)
    print("search with a check running beside it the whole time (%d checks): "
          "%.0f nps, alone %.0f: ratio %.3f" % (runs[0], b, a, b / a))


if __name__ == "__main__":
    main()
