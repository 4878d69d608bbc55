#!/usr/bin/env python3
"""Solver run over a suite of positions with known best moves.

Each line of the suite reads `FEN;bm <moves in coordinate notation>;id <name>`.
Every position gets a fresh engine process, `go movetime N`, and counts as
solved when the bestmove is one of the listed moves.

    scripts/solve.py ../shared/tactics/wac_uci.txt --movetime 1000 --jobs 8
    scripts/solve.py wac --movetime 1000 --jobs 8

A suite named without a path (wac, bk, lct2, sbd) is taken from the tactics
folder of the shared data beside the project (`--shared DIR` names that
folder; by default it is found as scripts/uci_process.py finds it).

Exit code 0 when the engine answered every position with a legal move and
exited cleanly; 1 when it crashed, hung (no bestmove within the move time
and 10 s more, or no exit within 10 s of its input ending) or played an
illegal move anywhere. Legality is judged with python-chess, taken from the
shared data's clients/python-chess.
"""
import argparse
import concurrent.futures
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess, import_python_chess, shared_dir  # noqa: E402

# How much longer than the move time an answer may take before the engine
# counts as hung; generous, the machine may be loaded.
ANSWER_MARGIN = 10.0
EXIT_TIMEOUT = 10.0


def solve(engine, fen, movetime):
    """(bestmove or None, fault description or None) for one position."""
    import chess

    proc = UciProcess([engine], stderr=None)
    # Standard notation writes castling as the king's move (e1g1), as the
    # suites list it.
    for line in ("uci", "setoption name FEN_Export value Standard", f"position fen {fen}",
                 f"go movetime {movetime}"):
        proc.send(line)

    best, fault = None, None
    line = proc.wait_for("bestmove", movetime / 1000.0 + ANSWER_MARGIN)
    if line is None:
        fault = "hang: no bestmove in time" if proc.alive() else "crash: no bestmove"
    else:
        words = line.split()
        best = words[1] if len(words) > 1 else ""

    exit_fault = proc.close(EXIT_TIMEOUT, quit=False)
    if exit_fault is not None and exit_fault.startswith("exit code"):
        fault = (fault + ", " if fault else "crash: ") + exit_fault
    elif exit_fault is not None:
        fault = fault or "hang: " + exit_fault

    if fault is None:
        board = chess.Board(fen)
        try:
            legal = chess.Move.from_uci(best) in board.legal_moves
        except ValueError:
            legal = False
        if not legal:
            fault = f"illegal move {best!r}"
    return best, fault


def suite_path(name, shared):
    """The suite file: the path as given, or a suite of the shared tactics
    folder by its name (wac, or wac_uci.txt)."""
    if os.path.exists(name) or os.sep in name or shared is None:
        return name
    for candidate in (name, name + "_uci.txt"):
        path = os.path.join(shared, "tactics", candidate)
        if os.path.exists(path):
            return path
    return name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("suite")
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--movetime", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--shared", default=None, help="the shared data folder (holds tactics/ and clients/)")
    args = parser.parse_args()

    shared = shared_dir(args.shared)
    if shared is None or not import_python_chess(os.path.join(shared, "clients")):
        sys.exit("no python-chess copy in %s (give the shared data folder with --shared)" %
                 os.path.join(shared or "<not found>", "clients"))

    cases = []
    with open(suite_path(args.suite, shared)) as f:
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
