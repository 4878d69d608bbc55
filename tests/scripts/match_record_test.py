#!/usr/bin/env python3
"""match.py --record: a short engine-against-itself match writes one JSON
line per game, whose moves replay legally from its start with python-chess
to the end and the score the match reported; and match_phases.py reads that
record and splits every move's loss into its table.

  match_record_test.py --engine build/release/zentrik [--slow 4]

Exits 77 (skipped) without Debian's stockfish (the match's referee) or the
python-chess copy.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts")
sys.path.insert(0, SCRIPTS)
from uci_process import STOCKFISH, import_python_chess, shared_dir  # noqa: E402

GAMES = 4


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--slow", type=float, default=1.0, help="the clock's factor for slower builds")
    args = parser.parse_args()
    if not os.path.exists(STOCKFISH):
        print("skipped: no stockfish for the referee")
        return 77
    if not shared_dir() or not import_python_chess(os.path.join(shared_dir(), "clients")):
        print("skipped: no python-chess copy in the shared data")
        return 77
    import chess

    with tempfile.TemporaryDirectory() as tmp:
        record = os.path.join(tmp, "games.jsonl")
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, "match.py"), "--engine", args.engine,
                              "--opponent", "zentrik", "--games", str(GAMES), "--parallel", "2",
                              "--time", str(0.5 * args.slow), "--inc", str(0.01 * args.slow), "--option", "Hash=8",
                              "--openings", os.path.join(shared_dir(), "openings", "balanced_8ply.epd"),
                              "--record", record], capture_output=True, text=True, timeout=240 * args.slow)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        with open(record) as f:
            games = [json.loads(line) for line in f]
        scored = os.path.join(tmp, "scored.json")
        phases = subprocess.run([sys.executable, os.path.join(SCRIPTS, "match_phases.py"), record, "--nodes", "2000",
                                 "--jobs", "2", "--save", scored], capture_output=True, text=True, timeout=240)
        scored_moves = None
        if phases.returncode == 0:
            with open(scored) as f:
                scored_moves = sum(len(g["moves"]) for g in json.load(f))

    failures = []
    if sorted(g["game"] for g in games) != list(range(GAMES)):
        failures.append("games recorded: %s" % sorted(g["game"] for g in games))
    totals = {1.0: 0, 0.5: 0, 0.0: 0}
    for g in games:
        totals[g["score"]] += 1
        board = chess.Board(g["start"][len("fen "):])
        if len(g["ms"]) != len(g["line"]) or min(g["ms"], default=0) < 0:
            failures.append("game %d: %d moves, %d times" % (g["game"], len(g["line"]), len(g["ms"])))
        for move in g["line"]:
            if chess.Move.from_uci(move) not in board.legal_moves:
                failures.append("game %d: %s illegal in %s" % (g["game"], move, board.fen()))
                break
            board.push_uci(move)
        else:
            white_ours = g["white"] == "zentrik"
            if g["reason"] == "mate":
                # the side to move is mated: our score is 1 when that is the other side
                expected = 1.0 if board.turn != (chess.WHITE if white_ours else chess.BLACK) else 0.0
                if not board.is_checkmate() or g["score"] != expected:
                    failures.append("game %d: recorded mate, board %s, score %s" % (g["game"], board.fen(), g["score"]))
            elif g["score"] != 0.5:  # every other end the referee finds is a draw
                failures.append("game %d: %s scored %s" % (g["game"], g["reason"], g["score"]))
    if phases.returncode != 0 or not phases.stdout.startswith("%d games" % GAMES):
        failures.append("match_phases.py: %s%s" % (phases.stdout, phases.stderr))
    # every move after the opening's start is scored, up to the one that ends the game
    if scored_moves is not None and scored_moves != sum(len(g["line"]) for g in games):
        failures.append("match_phases.py scored %d moves of %d" % (scored_moves, sum(len(g["line"]) for g in games)))
    summary = "wins %d, draws %d, losses %d" % (totals[1.0], totals[0.5], totals[0.0])
    if summary not in run.stdout:
        failures.append("the record's results (%s) are not the match's:\n%s" % (summary, run.stdout))
    for f in failures:
        print("FAIL:", f)
    print("%d games recorded and replayed; %s" % (len(games), summary))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
