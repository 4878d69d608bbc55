#!/usr/bin/env python3
"""How well zentrik converts won endgames: 40 positions that the Syzygy
tables call won for the side to move (10 each of KBN v K, KQ v KR, KP v K,
KR v KP, drawn at random with a fixed seed), each played out with zentrik to
move at a fixed time a move against full-strength Stockfish defending, once
without tables and once with SyzygyPath set. A game is converted when
zentrik mates; it fails on any draw (repetition, fifty moves, stalemate,
bare kings) or loss. python-chess (the copy in the shared data folder) keeps
the rules and, through its own reader of the same tables, picks the
positions.

  scripts/tb_conversion.py [--movetime 200] [--parallel 3] [--engine build/release/zentrik]
                           [--tables ../shared/syzygy] [--only with|without]

Prints a line per game and the conversions per material and in all.
"""

import argparse
import concurrent.futures
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, STOCKFISH, UciProcess, import_python_chess, shared_dir  # noqa: E402

MATERIALS = ["KBNvK", "KQvKR", "KPvK", "KRvKP"]


def random_won_position(chess, syzygy, tb, material, rng):
    """A legal position of the material, the strong side (white or black at
    random) to move and winning, no capture or mate at once for either side."""
    strong, weak = material.split("v")
    while True:
        board = chess.Board(None)
        white_strong = rng.random() < 0.5
        squares = rng.sample(range(64), len(strong) + len(weak))
        ok = True
        for letters, colour in ((strong, white_strong), (weak, not white_strong)):
            for letter in letters:
                sq = squares.pop()
                if letter == "P" and chess.square_rank(sq) in (0, 7):
                    ok = False
                board.set_piece_at(sq, chess.Piece(chess.Piece.from_symbol(letter).piece_type, colour))
        if not ok:
            continue
        board.turn = white_strong
        if not board.is_valid() or board.is_check() or board.is_game_over():
            continue
        if any(board.is_capture(m) for m in board.legal_moves):
            continue
        try:
            if tb.probe_wdl(board) == 2 and abs(tb.probe_dtz(board)) >= 10:
                return board.fen()
        except KeyError:
            continue


def play(chess, fen, args, with_tables):
    ours = UciProcess([args.engine], "zentrik")
    theirs = UciProcess([args.stockfish], "stockfish")
    try:
        for e in (ours, theirs):
            e.handshake()
        ours.set_option("Hash", "64")
        if with_tables:
            ours.set_option("SyzygyPath", args.tables)
        for e in (ours, theirs):
            e.send("ucinewgame")
            e.ready(30)
        board = chess.Board(fen)
        our_side = board.turn
        while not board.is_game_over(claim_draw=True):
            mover = ours if board.turn == our_side else theirs
            mover.send("position fen %s%s" % (fen, " moves " + " ".join(m.uci() for m in board.move_stack)
                                              if board.move_stack else ""))
            mover.send("go movetime %d" % args.movetime)
            line = mover.wait_for("bestmove", 30)
            if line is None:
                return "no answer from " + mover.name, board
            board.push_uci(line.split()[1])
        outcome = board.outcome(claim_draw=True)
        if outcome.winner == our_side:
            return "mate", board
        return outcome.termination.name.lower().replace("_", " "), board
    finally:
        ours.close()
        theirs.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--movetime", type=int, default=200)
    parser.add_argument("--parallel", type=int, default=3)
    parser.add_argument("--per-material", type=int, default=10)
    parser.add_argument("--seed", type=int, default=24)
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--stockfish", default=STOCKFISH)
    parser.add_argument("--tables", default=None, help="the table folder (default: syzygy in the shared data)")
    parser.add_argument("--only", choices=["with", "without"], default=None)
    args = parser.parse_args()
    shared = shared_dir()
    if not shared or not import_python_chess(os.path.join(shared, "clients")):
        sys.exit("needs the python-chess copy of the shared data folder")
    args.tables = args.tables or os.path.join(shared, "syzygy")
    import chess
    import chess.syzygy

    rng = random.Random(args.seed)
    with chess.syzygy.open_tablebase(args.tables) as tb:
        positions = [(m, random_won_position(chess, chess.syzygy, tb, m, rng))
                     for m in MATERIALS for _ in range(args.per_material)]
    modes = [w for w in (False, True) if args.only is None or args.only == ("with" if w else "without")]
    jobs = [(mode, m, fen) for mode in modes for m, fen in positions]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
        futures = {pool.submit(play, chess, fen, args, mode): (mode, material, fen) for mode, material, fen in jobs}
        for f in concurrent.futures.as_completed(futures):
            mode, material, fen = futures[f]
            how, board = f.result()
            results.setdefault((mode, material), []).append(how == "mate")
            print("%-8s %-5s %-60s %s after %d plies" % ("tables" if mode else "none", material, fen, how,
                                                        len(board.move_stack)), flush=True)
    for mode in modes:
        per = ", ".join("%s %d/%d" % (m, sum(results.get((mode, m), [])), len(results.get((mode, m), [])))
                        for m in MATERIALS)
        total = sum(sum(results.get((mode, m), [])) for m in MATERIALS)
        count = sum(len(results.get((mode, m), [])) for m in MATERIALS)
        print("%s tables: %d of %d converted (%s)" % ("with" if mode else "without", total, count, per))


if __name__ == "__main__":
    main()
