#!/usr/bin/env python3
"""How soon a searching engine answers "isready" and "stop": in one engine
process, ROUNDS times "go infinite" (or a long "go movetime") in a busy
middlegame, then "isready" some 100 ms later (ms to "readyok"), then "stop"
(ms to "bestmove"). Prints the median, 90th percentile and worst of each,
for every engine given, side by side.

    scripts/signal_latency.py [--rounds 50] [--threads 1] [--go "go infinite"] ENGINE...
"""
import argparse
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import UciProcess  # noqa: E402

MIDDLEGAME = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1"
TIMEOUT = 30.0


def measure(command, rounds, threads, go):
    engine = UciProcess(command)
    if not engine.handshake():
        raise RuntimeError("no uciok from %s" % command)
    engine.set_option("Threads", threads)
    engine.ready()
    ready_ms, stop_ms = [], []
    for n in range(rounds):
        engine.send("position fen " + MIDDLEGAME)
        engine.send(go)
        time.sleep(0.1 + 0.002 * (n % 10))
        sent = time.monotonic()
        engine.send("isready")
        if engine.wait_for(lambda line: line == "readyok", TIMEOUT) is None:
            raise RuntimeError("no readyok")
        ready_ms.append((engine.last_arrival - sent) * 1000)
        time.sleep(0.05)
        sent = time.monotonic()
        engine.send("stop")
        if engine.wait_for("bestmove", TIMEOUT) is None:
            raise RuntimeError("no bestmove")
        stop_ms.append((engine.last_arrival - sent) * 1000)
    engine.close()
    return ready_ms, stop_ms


def summary(values):
    ordered = sorted(values)
    p90 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.9))]
    return "median %7.2f  p90 %7.2f  max %7.2f" % (statistics.median(ordered), p90, ordered[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("engines", nargs="+")
    ap.add_argument("--rounds", type=int, default=50)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--go", default="go infinite")
    args = ap.parse_args()
    print("%d rounds, Threads %d, \"%s\"; ms from the line sent to its answer" %
          (args.rounds, args.threads, args.go))
    for command in args.engines:
        ready_ms, stop_ms = measure(command, args.rounds, args.threads, args.go)
        print("%s\n  isready -> readyok:  %s\n  stop -> bestmove:    %s" %
              (command, summary(ready_ms), summary(stop_ms)))


if __name__ == "__main__":
    main()
