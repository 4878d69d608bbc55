#!/usr/bin/env python3
"""Solver run over a suite of positions with known best moves.

Each line of the suite reads `FEN;bm <moves in coordinate notation>;id <name>`.
Every position gets a fresh engine process, `go movetime N`, and counts as
solved when the bestmove is one of the listed moves.

    scripts/solve.py ../shared/tactics/wac_uci.txt --movetime 1000 --jobs 8
"""
import argparse
import concurrent.futures
import subprocess


def solve(engine, fen, movetime):
    # Standard notation writes castling as the king's move (e1g1), as the
    # suites list it.
    commands = (
        "uci\nsetoption name FEN_Export value Standard\n"
        f"position fen {fen}\ngo movetime {movetime}\n"
    )
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write(commands)
    proc.stdin.flush()
    best = None
    for line in proc.stdout:
        if line.startswith("bestmove"):
            best = line.split()[1]
            break
    proc.stdin.close()
    proc.wait(timeout=10)
    return best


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
    for (fen, moves, name), best in zip(cases, answers):
        ok = best in moves
        solved += ok
        if not ok:
            print(f"missed {name}: played {best}, expected {' '.join(moves)}")
    print(f"solved {solved} of {len(cases)} at {args.movetime} ms")


if __name__ == "__main__":
    main()
