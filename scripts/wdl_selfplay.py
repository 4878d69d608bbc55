#!/usr/bin/env python3
"""Plays fast node-limited self-play games of zentrik and writes, for every
move searched, the score the engine gave (centipawns, from the side to
move's view), the material on the board and the game's result from that
side's view: the data that scripts/wdl_fit.py fits the win/draw/loss model
of UCI_ShowWDL to.

Each game starts from the start position after a few random legal plies
(seeded by the game number, so a run is reproducible), and each move is a
"go nodes N" search of a fresh-from-"ucinewgame" engine. python-chess (the
copy in the shared data folder) keeps the rules: mate, stalemate,
repetition, the fifty-move rule, insufficient material. A game still going
after --max-plies is left out.

Output: one line per searched move, "game ply score material result", where
material counts pawns 1, knights and bishops 3, rooks 5, queens 9 for both
sides together (78 at the start), and result is 1 (the side to move won),
0 (draw) or -1 (lost). Moves with a mate score are left out.

  scripts/wdl_selfplay.py --games 3000 --nodes 4000 --parallel 3 --out wdl_data.txt
  scripts/wdl_selfplay.py --option "Use NNUE=true" ...   # the network's scores
"""

import argparse
import os
import random
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess, import_python_chess, last_score, option_pairs, shared_dir  # noqa: E402

VALUES = {1: 1, 2: 3, 3: 3, 4: 5, 5: 9, 6: 0}  # python-chess piece types


def material(board):
    return sum(VALUES[p.piece_type] for p in board.piece_map().values())


def play(chess, engine, index, args):
    rng = random.Random(index)
    board = chess.Board()
    for _ in range(args.random_plies):
        moves = list(board.legal_moves)
        if not moves:
            break
        board.push(rng.choice(moves))
    if board.is_game_over():
        return None
    engine.send("ucinewgame")
    records = []  # (ply, side, score, material)
    while not board.is_game_over(claim_draw=True):
        if board.ply() > args.max_plies:
            return None
        engine.send("position fen " + board.fen())
        engine.send("go nodes %d" % args.nodes)
        lines, ok = engine.collect_until("bestmove", 60)
        if not ok:
            raise RuntimeError("no bestmove in game %d" % index)
        score = last_score(lines)
        if score is not None:
            records.append((board.ply(), board.turn, score, material(board)))
        board.push_uci(lines[-1].split()[1])
    outcome = board.outcome(claim_draw=True)
    out = []
    for ply, side, score, mat in records:
        result = 0 if outcome.winner is None else (1 if outcome.winner == side else -1)
        out.append("%d %d %d %d %d" % (index, ply, score, mat, result))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--games", type=int, default=3000)
    parser.add_argument("--first", type=int, default=0, help="number of the first game (its seed)")
    parser.add_argument("--nodes", type=int, default=4000)
    parser.add_argument("--parallel", type=int, default=3)
    parser.add_argument("--random-plies", type=int, default=8)
    parser.add_argument("--max-plies", type=int, default=400)
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--out", required=True)
    parser.add_argument("--option", action="append", metavar="NAME=VALUE",
                        help='an engine option, e.g. "Use NNUE=true" (repeatable)')
    args = parser.parse_args()
    try:
        options = option_pairs(args.option)
    except ValueError as e:
        parser.error(str(e))
    shared = shared_dir()
    if not shared or not import_python_chess(os.path.join(shared, "clients")):
        sys.exit("needs the python-chess copy of the shared data folder")
    import chess

    lock = threading.Lock()
    next_game = [args.first]
    done = [0]
    out = open(args.out, "w")

    def worker():
        engine = UciProcess([args.engine])
        engine.handshake()
        engine.set_option("Hash", "16")
        for name, value in options:
            engine.set_option(name, value)
        while True:
            with lock:
                index = next_game[0]
                if index >= args.first + args.games:
                    break
                next_game[0] += 1
            lines = play(chess, engine, index, args)
            with lock:
                done[0] += 1
                if lines:
                    out.write("\n".join(lines) + "\n")
                    out.flush()
                if done[0] % 100 == 0:
                    print("%d games" % done[0], file=sys.stderr, flush=True)
        engine.close()

    threads = [threading.Thread(target=worker) for _ in range(args.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out.close()


if __name__ == "__main__":
    main()
