#!/usr/bin/env python3
"""Solver run over a suite of positions with known best moves.

Each line of the suite reads `FEN;bm <moves in coordinate notation>;id <name>`.
Every position gets a fresh engine process, `go movetime N`, and counts as
solved when the bestmove is one of the listed moves.

    scripts/solve.py ../shared/tactics/wac_uci.txt --movetime 1000 --jobs 8

Exit code 0 when the engine answered every position with a legal move and
exited cleanly; 1 when it crashed, hung (no bestmove within the move time
and 10 s more, or no exit within 10 s of its input ending) or played an
illegal move anywhere. Legality is judged with python-chess, taken from
../shared/clients/python-chess beside the project.
"""
import argparse
import concurrent.futures
import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "shared", "clients", "python-chess"))
import chess  # noqa: E402

# How much longer than the move time an answer may take before the engine
# counts as hung; generous, the machine may be loaded.
ANSWER_MARGIN = 10.0
EXIT_TIMEOUT = 10.0


def solve(engine, fen, movetime):
    """(bestmove or None, fault description or None) for one position."""
    # Standard notation writes castling as the king's move (e1g1), as the
    # suites list it.
    commands = (
        "uci\nsetoption name FEN_Export value Standard\n"
        f"position fen {fen}\ngo movetime {movetime}\n"
    )
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    lines = queue.Queue()

    def read():
        for line in proc.stdout:
            lines.put(line)
        lines.put(None)  # end of output

    threading.Thread(target=read, daemon=True).start()
    try:
        proc.stdin.write(commands)
        proc.stdin.flush()
    except OSError:
        pass

    best, fault = None, None
    deadline = time.monotonic() + movetime / 1000.0 + ANSWER_MARGIN
    while True:
        left = deadline - time.monotonic()
        try:
            line = lines.get(timeout=left) if left > 0 else None
        except queue.Empty:
            line = None
        if line is None:
            hung = proc.poll() is None
            fault = "hang: no bestmove in time" if hung else "crash: no bestmove"
            break
        if line.startswith("bestmove"):
            words = line.split()
            best = words[1] if len(words) > 1 else ""
            break

    try:
        proc.stdin.close()
    except OSError:
        pass
    try:
        code = proc.wait(timeout=EXIT_TIMEOUT)
        if code != 0:
            fault = (fault + ", " if fault else "crash: ") + f"exit code {code}"
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        fault = fault or "hang: no exit after its input ended"

    if fault is None:
        board = chess.Board(fen)
        try:
            legal = chess.Move.from_uci(best) in board.legal_moves
        except ValueError:
            legal = False
        if not legal:
            fault = f"illegal move {best!r}"
    return best, fault


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("suite")
    parser.add_argument("--engine", default="build/release/zentrik")
    parser.add_argument("--movetime", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()

    cases = []
    with open(args.suite) as f:
        for line in f:
            fields = line.strip().split(";")
            if len(fields) < 2:
                continue
            fen = fields[0]
            moves = fields[1].split()[1:]
            name = fields[2].split(None, 1)[1] if len(fields) > 2 else fen
            cases.append((fen, moves, name))

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        answers = list(pool.map(lambda c: solve(args.engine, c[0], args.movetime), cases))

    solved = 0
    faults = 0
    for (fen, moves, name), (best, fault) in zip(cases, answers):
        if fault is not None:
            faults += 1
            print(f"FAULT {name}: {fault} (position {fen})")
            continue
        ok = best in moves
        solved += ok
        if not ok:
            print(f"missed {name}: played {best}, expected {' '.join(moves)}")
    print(f"solved {solved} of {len(cases)} at {args.movetime} ms")
    if faults:
        print(f"engine faults (crash, hang, illegal move): {faults}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
