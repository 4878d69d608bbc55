#!/usr/bin/env python3
"""Where a match's points went: replays the games of `match.py --record`,
has an oracle engine (Debian's Stockfish at full strength, fixed nodes) give
the expected score (win + draw/2, from its WDL) before and after every move,
and sums what each side's moves gave away, and the time they took, by the
material left on the board.

  scripts/match_phases.py games.jsonl [--nodes 100000] [--jobs 3] [--save scores.json]
  scripts/match_phases.py --load scores.json

A move's loss is the mover's expected score before it less the mover's
expected score after it (as the oracle sees both), so the losses of all the
moves of a game add up to the first position's value less the end's; the
table splits that sum by side and by the non-pawn material (knight and
bishop 3, rook 5, queen 9; 62 at the start) at the move. The oracle's error
on a position counts into both sides' sums alike (every position is the
after of one move and the before of the next), so compare the two sides of
a row rather than read either alone; the count of moves that lose more than
a tenth of a point is a rough guide.

Needs Debian's stockfish and the python-chess copy in the shared data.
"""
import argparse
import concurrent.futures
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import STOCKFISH, UciProcess, import_python_chess, shared_dir  # noqa: E402

PHASES = [(40, 99, "opening and middlegame"), (20, 39, "queens or rooks off"), (10, 19, "endgame"),
          (0, 9, "late endgame")]
VALUES = {"n": 3, "b": 3, "r": 5, "q": 9}


class Oracle:
    """Full-strength Stockfish at a fixed node count, one process a game."""

    def __init__(self, path, nodes):
        self.nodes = nodes
        self.engine = UciProcess([path], "oracle", direct=True)
        if not self.engine.handshake():
            raise RuntimeError("the oracle gave no uciok")
        for name, value in (("UCI_ShowWDL", "true"), ("Threads", 1), ("Hash", 32)):
            self.engine.set_option(name, value)
        if not self.engine.ready():
            raise RuntimeError("the oracle gave no readyok")

    def expected(self, fen):
        """The side to move's expected score, from the last WDL of the search."""
        self.engine.send("position fen " + fen)
        self.engine.send("go nodes %d" % self.nodes)
        lines, finished = self.engine.collect_until("bestmove")
        if not finished:
            raise RuntimeError("the oracle stopped")
        wdl = None
        for line in lines:
            words = line.split()
            if "wdl" in words:
                i = words.index("wdl")
                wdl = [int(x) for x in words[i + 1:i + 4]]
        return 0.5 if wdl is None else (wdl[0] + 0.5 * wdl[1]) / 1000.0

    def close(self):
        self.engine.close(timeout=10)


def non_pawn_material(board_fen):
    return sum(VALUES.get(c.lower(), 0) for c in board_fen.split()[0])


def score_game(job):
    """[(zentrik moved, non-pawn material, ply, mover's loss, milliseconds or None)] of one game."""
    game, oracle_path, nodes = job
    import chess
    start = game["start"]
    board = chess.Board() if start == "startpos" else chess.Board(start[len("fen "):])
    zentrik_white = game["white"] == "zentrik"
    times = game.get("ms", [])
    first_timed = len(game["line"]) - len(times)  # the opening's moves have no times
    oracle = Oracle(oracle_path, nodes)
    moves = []
    before = None
    try:
        for index, uci in enumerate(game["line"]):
            if board.is_game_over():
                break
            ours = (board.turn == chess.WHITE) == zentrik_white
            fen = board.fen()
            if before is None:
                before = oracle.expected(fen)
            material, ply = non_pawn_material(fen), board.ply()
            board.push_uci(uci)
            if board.is_checkmate():
                after = 0.0
            elif board.is_game_over():
                after = 0.5
            else:
                after = oracle.expected(board.fen())
            ms = times[index - first_timed] if index >= first_timed else None
            moves.append((ours, material, ply, before - (1.0 - after), ms))
            before = after
    finally:
        oracle.close()
    return {"game": game["game"], "score": game["score"], "moves": moves}


def report(scored):
    points = sum(g["score"] for g in scored)
    print("%d games, zentrik scored %.1f (%.1f%%)" % (len(scored), points, 100.0 * points / max(1, len(scored))))
    print("%-32s %-9s %6s %12s %8s %6s %8s" % ("material left", "side", "moves", "points lost", "a move", "> 0.1",
                                               "ms/move"))
    for low, high, name in PHASES:
        for ours, side in ((True, "zentrik"), (False, "opponent")):
            moves = [m for g in scored for m in g["moves"] if m[0] == ours and low <= m[1] <= high]
            losses = [m[3] for m in moves]
            times = [m[4] for m in moves if m[4] is not None]
            print("%-32s %-9s %6d %12.2f %8.4f %6d %8s" % (
                "%s (%d-%d)" % (name, low, high) if ours else "", side, len(losses), sum(losses),
                sum(losses) / max(1, len(losses)), sum(1 for x in losses if x > 0.1),
                "%.0f" % (sum(times) / len(times)) if times else "-"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("record", nargs="?", help="match.py --record output")
    parser.add_argument("--nodes", type=int, default=100000, help="the oracle's nodes a position")
    parser.add_argument("--jobs", type=int, default=3, help="games scored side by side")
    parser.add_argument("--oracle", default=STOCKFISH)
    parser.add_argument("--save", help="write the scored moves here (JSON)")
    parser.add_argument("--load", help="report scored moves saved before, instead of scoring")
    args = parser.parse_args()
    if args.load:
        with open(args.load) as f:
            report(json.load(f))
        return 0
    if not args.record:
        parser.error("give a record, or --load")
    if not shared_dir() or not import_python_chess(os.path.join(shared_dir(), "clients")):
        parser.error("no python-chess copy in the shared data")
    with open(args.record) as f:
        games = [g for g in map(json.loads, f) if "line" in g]
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        scored = list(pool.map(score_game, [(g, args.oracle, args.nodes) for g in games]))
    if args.save:
        with open(args.save, "w") as f:
            json.dump(scored, f)
    report(scored)
    return 0


if __name__ == "__main__":
    sys.exit(main())
