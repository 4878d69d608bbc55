#!/usr/bin/env python3
"""Answer times of a fresh engine process: the handshake, then timed and
stopped searches in the start position and in a busy middlegame, first and
later searches. Prints one line per search: the command, the ms from sending
it to the bestmove line, and the move.

    scripts/answer_times.py [--engine build/release/zentrik] [--repeat 3] [--isready]

With --isready the handshake is followed by "isready", as GUIs send it, and
the wait for "readyok" is shown too.
"""
import argparse
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess  # noqa: E402

TIMEOUT = 3.0  # s without the awaited line: counted as no answer

MIDDLEGAME = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1"
POSITIONS = {"start": "startpos", "middlegame": "fen " + MIDDLEGAME}
GOS = ["go depth 1", "go movetime 1", "go movetime 10", "go wtime 60 btime 60",
       "go wtime 100 btime 100", "go infinite+stop"]


class Engine(UciProcess):
    def wait_for(self, prefix):
        """The first line that begins with prefix, or None after TIMEOUT."""
        line = super().wait_for(prefix, TIMEOUT)
        if line is None and self.ended:
            raise RuntimeError("engine ended")
        return line

    def ms_since(self, start):
        """ms from start (time.monotonic) to the arrival of the last line read."""
        return (self.last_arrival - start) * 1000


def timed_go(engine, position, go):
    engine.send("position " + position)
    start = time.monotonic()
    if go == "go infinite+stop":
        engine.send("go infinite")
        engine.send("stop")
    else:
        engine.send(go)
    line = engine.wait_for("bestmove")
    if line is None:
        engine.send("stop")  # a search that lost its answer may still be waiting
        engine.wait_for("bestmove")
        return float("nan"), "no bestmove"
    return engine.ms_since(start), line.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default=DEFAULT_ENGINE)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--isready", action="store_true")
    args = ap.parse_args()
    for name, position in POSITIONS.items():
        for go in GOS:
            figures = []
            for _ in range(args.repeat):
                engine = Engine(args.engine)
                start = time.monotonic()
                engine.send("uci")
                engine.wait_for("uciok")
                uciok = engine.ms_since(start)
                ready = 0.0
                if args.isready:
                    start = time.monotonic()
                    engine.send("isready")
                    engine.wait_for("readyok")
                    ready = engine.ms_since(start)
                first, move1 = timed_go(engine, position, go)
                later = [timed_go(engine, position, go)[0] for _ in range(3)]
                engine.close()
                figures.append((uciok, first, max(later), move1, ready))
            print("%-10s %-24s uciok %s |%s first %s | later max %s | %s" % (
                name, go, " ".join("%.1f" % f[0] for f in figures),
                " readyok %s |" % " ".join("%.0f" % f[4] for f in figures) if args.isready else "",
                " ".join("%.1f" % f[1] for f in figures),
                " ".join("%.1f" % f[2] for f in figures), figures[-1][3]), flush=True)


if __name__ == "__main__":
    main()
