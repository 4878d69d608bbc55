#!/usr/bin/env python3
"""Self-play games at a fixed node count, written as training positions for
the network: the position, the search's score and the game's result.

Every worker is one engine process with one search thread; it plays games
from the balanced openings (shared/openings/), each followed by a few random
plies drawn from the worker's own seed, and writes its positions into a file
of its own, `data-s<seed>-w<worker>.bin`, so that runs with other seeds (on
other machines, under any batch scheduler) only add files. A position is
kept when the side to move is not in check, the search's best move is
neither a capture nor a promotion, and its score is not a mate score.
A game ends by the rules (python-chess keeps them; a repetition or fifty
moves once on the board), by the tablebases once
four or fewer pieces are left (shared/syzygy/, through python-chess's
prober), or by adjudication: one side scored above --win-score for
--win-plies plies in a row, or both sides within --draw-score for
--draw-plies plies after ply 80.

Records are 32 bytes, little-endian:
    0   u64  occupied squares (a1 = bit 0)
    8   16B  the pieces in the order of the occupied squares, low nibble first:
             colour << 3 | kind (1 pawn .. 6 king)
    24  i16  the search's score, centipawns, the side to move's view
    26  u8   the game's result for white: 0 loss, 1 draw, 2 win
    27  u8   side to move: 0 white, 1 black
    28  u8   the fifty-move clock (at most 255)
    29  u8   0
    30  u8   0x5A, a marker
    31  u8   the low byte of the sum of bytes 0 to 30
The trainer (scripts/nnue_train.py) reports a record that breaks these
rules with its file offset.

  scripts/nnue_data.py --out data/gen1 --workers 14 --nodes 8000 --minutes 40
  scripts/nnue_data.py --out data/gen2 --option "Use NNUE=true" --seed 2 ...
"""

import argparse
import multiprocessing as mp
import os
import random
import signal
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, UciProcess, import_python_chess, last_score, option_pairs, shared_dir  # noqa: E402

RECORD = struct.Struct("<Q16shBBBBBB")
RECORD_SIZE = 32
MARKER = 0x5A
MATE_FLOOR = 30000  # scores at or beyond this are mates


def pack(board, score, result_white):
    """One record of the python-chess board."""
    occupied = int(board.occupied)
    nibbles = bytearray(16)
    index = 0
    squares = occupied
    while squares:
        sq = (squares & -squares).bit_length() - 1
        squares &= squares - 1
        piece = board.piece_at(sq)
        code = (0 if piece.color else 8) | piece.piece_type
        nibbles[index >> 1] |= code << (4 * (index & 1))
        index += 1
    body = RECORD.pack(occupied, bytes(nibbles), max(-32000, min(32000, score)), result_white,
                       0 if board.turn else 1, min(255, board.halfmove_clock), 0, MARKER, 0)
    return body[:31] + bytes([sum(body[:31]) & 0xFF])


def search(engine, start_fen, moves, nodes):
    """(best move text, cp score or None for a mate) of a go nodes search."""
    engine.send("position fen %s%s" % (start_fen, " moves " + " ".join(moves) if moves else ""))
    engine.send("go nodes %d" % nodes)
    lines, ok = engine.collect_until("bestmove", 60)
    if not ok:
        raise RuntimeError("no bestmove from the engine")
    return lines[-1].split()[1], last_score(lines)


def start_engine(command, options):
    engine = UciProcess(command, direct=True)
    if not engine.handshake():
        raise RuntimeError("no uciok from the engine")
    for name, value in options:
        engine.set_option(name, value)
    if not engine.ready():
        raise RuntimeError("no readyok from the engine")
    return engine


def tablebase_result(chess, tablebase, board):
    """The result for white by the tables, or None when they cannot say."""
    if tablebase is None or chess.popcount(board.occupied) > 4 or board.castling_rights:
        return None
    try:
        wdl = tablebase.probe_wdl(board)
    except (KeyError, IndexError, ValueError, OSError):
        return None
    stm = 2 if wdl > 0 else 0 if wdl < 0 else 1
    return stm if board.turn else 2 - stm


def play_game(chess, engine, tablebase, opening, rng, args):
    """(kept records without results as (board copy, score) pairs, result for white);
    None when the opening leads nowhere."""
    board = chess.Board(opening)
    for _ in range(rng.randint(args.random_plies_min, args.random_plies_max)):
        moves = list(board.legal_moves)
        if not moves:
            return None
        board.push(rng.choice(moves))
    if board.is_game_over():
        return None
    start = board.fen()
    board = chess.Board(start)
    engine.send("ucinewgame")
    kept, moves = [], []
    win_run = draw_run = 0
    result = None
    while result is None:
        by_tables = tablebase_result(chess, tablebase, board)
        if by_tables is not None:
            result = by_tables
            break
        best, score = search(engine, start, moves, args.nodes)
        if best in ("(none)", "0000"):
            result = (0 if board.turn else 2) if board.is_check() else 1
            break
        move = chess.Move.from_uci(best)
        if not board.is_legal(move):
            raise RuntimeError("illegal best move %s in %s" % (best, board.fen()))
        if score is not None and abs(score) < MATE_FLOOR and not board.is_check() \
                and not board.is_capture(move) and not move.promotion:
            kept.append((board.copy(stack=False), score))
        white_score = None if score is None else (score if board.turn else -score)
        if white_score is None or abs(white_score) >= args.win_score:
            win_run += 1
            if win_run >= args.win_plies and white_score is not None:
                result = 2 if white_score > 0 else 0
                break
        else:
            win_run = 0
        draw_run = draw_run + 1 if score is not None and abs(score) <= args.draw_score \
            and board.ply() >= 80 else 0
        if draw_run >= args.draw_plies:
            result = 1
            break
        board.push(move)
        moves.append(best)
        # A repetition or fifty moves ends the game once it stands on the board:
        # asking whether one could be claimed with the next move costs a move
        # generation and a push per legal move.
        outcome = board.outcome()
        if outcome is not None:
            result = 1 if outcome.winner is None else (2 if outcome.winner else 0)
        elif board.is_fifty_moves() or board.is_repetition(3):
            result = 1
        elif len(moves) >= args.max_plies:
            result = 1
    return kept, result


def worker(index, args, games_done, positions_done, stop_at):
    import_python_chess(os.path.join(args.shared, "clients"))
    import chess
    import chess.syzygy
    tablebase = None
    if args.syzygy and os.path.isdir(args.syzygy):
        tablebase = chess.syzygy.open_tablebase(args.syzygy)
    rng = random.Random(args.seed * 100003 + index)
    with open(os.path.join(args.out_dir, "openings.txt")) as f:
        openings = [line.strip() for line in f if line.strip()]
    options = [("Hash", args.hash), ("Threads", 1)] + args.option
    engine = start_engine([args.engine], options)
    path = os.path.join(args.out_dir, "data-s%d-w%d.bin" % (args.seed, index))
    with open(path, "ab") as out:
        while time.time() < stop_at.value and (args.games == 0 or games_done.value < args.games):
            game = play_game(chess, engine, tablebase, rng.choice(openings), rng, args)
            if game is None:
                continue
            kept, result = game
            out.write(b"".join(pack(board, score, result) for board, score in kept))
            out.flush()
            with games_done.get_lock():
                games_done.value += 1
            with positions_done.get_lock():
                positions_done.value += len(kept)
    engine.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--out", required=True, help="the folder the workers write into")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--seed", type=int, default=1, help="one per run: names its files")
    parser.add_argument("--nodes", type=int, default=8000, help="nodes per move")
    parser.add_argument("--games", type=int, default=0, help="stop after this many (0: no limit)")
    parser.add_argument("--minutes", type=float, default=0, help="stop after this long (0: none)")
    parser.add_argument("--hash", type=int, default=16)
    parser.add_argument("--option", action="append", default=[],
                        help='"Name=value", an engine option (repeatable)')
    parser.add_argument("--openings", default=None, help="EPD/FEN lines (default: shared)")
    parser.add_argument("--syzygy", default=None, help="tables for adjudication (default: shared)")
    parser.add_argument("--random-plies-min", type=int, default=2)
    parser.add_argument("--random-plies-max", type=int, default=6)
    parser.add_argument("--win-score", type=int, default=1500)
    parser.add_argument("--win-plies", type=int, default=6)
    parser.add_argument("--draw-score", type=int, default=8)
    parser.add_argument("--draw-plies", type=int, default=12)
    parser.add_argument("--max-plies", type=int, default=400)
    args = parser.parse_args()
    if args.games == 0 and args.minutes == 0:
        parser.error("give --games or --minutes")
    try:
        args.option = option_pairs(args.option)
    except ValueError as e:
        parser.error(str(e))
    shared = shared_dir()
    args.shared = shared
    args.openings = args.openings or os.path.join(shared, "openings", "balanced_8ply.epd")
    args.syzygy = args.syzygy if args.syzygy is not None else os.path.join(shared, "syzygy")
    os.makedirs(args.out, exist_ok=True)
    args.out_dir = args.out
    with open(args.openings) as f:
        openings = []
        for line in f:
            fields = line.split()
            if len(fields) >= 4:
                openings.append(" ".join(fields[:4]) + " 0 1")
    with open(os.path.join(args.out, "openings.txt"), "w") as f:
        f.write("\n".join(openings) + "\n")
    games_done = mp.Value("q", 0)
    positions_done = mp.Value("q", 0)
    start = time.time()
    stop_at = mp.Value("d", start + args.minutes * 60 if args.minutes else 1e18)
    workers = [mp.Process(target=worker, args=(i, args, games_done, positions_done, stop_at))
               for i in range(args.workers)]
    for w in workers:
        w.start()
    # A termination (a batch scheduler's time limit, or kill) stops as an
    # interrupt does: every worker finishes the game it is playing and writes it.
    signal.signal(signal.SIGTERM, lambda *_: setattr(stop_at, "value", 0))
    try:
        while any(w.is_alive() for w in workers):
            time.sleep(2)
            elapsed = time.time() - start
            line = "games %d  positions %d  %.0f positions/s  %s" % (
                games_done.value, positions_done.value, positions_done.value / max(elapsed, 1e-9),
                time.strftime("%H:%M:%S", time.gmtime(elapsed)))
            if args.minutes:
                line += " of %s" % time.strftime("%H:%M:%S", time.gmtime(args.minutes * 60))
            print("\r" + line, end="", file=sys.stderr, flush=True)
    except KeyboardInterrupt:
        stop_at.value = 0
    for w in workers:
        w.join()
    failed = [w.exitcode for w in workers if w.exitcode]
    print("\ndone: %d games, %d positions in %.0f s" % (games_done.value, positions_done.value,
                                                        time.time() - start), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
