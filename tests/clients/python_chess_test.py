#!/usr/bin/env python3
"""The engine driven by python-chess, the client library behind lichess-bot
and most analysis scripts, as a user's first session would drive it.

Every scenario starts its own engine process and goes through python-chess's
SimpleEngine: games from a castling-ready position with default options, a
Chess960 game per kind of castling on chess960=True boards, MultiPV analyses
(also with fewer legal moves than lines asked for), pondering with a
ponderhit and with a miss, the nodes / depth / mate / movetime / clock
limits, analyses stopped a few milliseconds after they start, and the
options a bot sets (Move Overhead, Clear Hash, UCI_LimitStrength with
UCI_Elo).

A scenario fails on any exception python-chess raises (an unreadable
bestmove is an EngineError), on any record at WARNING or above in
python-chess's log (it logs every engine line it cannot parse and every
line the engine writes on standard error), on an illegal move, on a call
that does not return within its bound (a caller left waiting; the engine is
then killed), and on a non-zero exit status after quit (a sanitizer's
report).

  python_chess_test.py --engine build/release/zentrik [--shared DIR | --clients DIR] [--slow 4]

The python-chess copy is taken from --clients DIR/python-chess, else from
clients/python-chess of the shared data folder (--shared, else found as
scripts/uci_process.py finds it). Exit status 0 when every scenario passed,
1 otherwise, 77 (skipped) when the python-chess copy is absent. --slow multiplies the timing bounds (for
the sanitized build).
"""

import argparse
import concurrent.futures
import logging
import os
import random
import signal
import sys
import threading
import time
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import uci_process  # noqa: E402  (the scripts' toolbox: where the shared data is)

SKIP = 77
# Every scenario together must end well inside this; past it the whole run
# is abandoned (the CTest timeout is a last resort beyond it).
WATCHDOG_SECONDS = 100

BUSY_MIDDLEGAME = "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1"
# Both sides developed, nothing between king and either rook.
CASTLING_READY = "r3k2r/pppqbppp/2npbn2/4p3/4P3/2NPBN2/PPPQBPPP/R3K2R w KQkq - 0 1"
# Nf6+ gxf6 Bxf7 mate.
MATE_IN_TWO = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"
# The king in check from a2: Kxa2 and Kb1 are the only moves.
TWO_LEGAL_MOVES = "6k1/5ppp/8/8/8/8/r7/K6R w - - 0 1"

# Chess960 start positions (by number) with the castling rook and the side
# to clear: the back-rank pieces in the way of that castling are removed for
# both colours, so both sides can castle at once. Between them they cover
# the king staying put, the king and rook swapping squares, and the king
# travelling towards the rook.
CHESS960_CASTLINGS = [
    (0, "kingside"),  # BBQNNRKR: king stays on g1, rook h1 to f1 (g1h1)
    (3, "kingside"),  # BQNNRKRB: king f1 and rook g1 swap (f1g1)
    (709, "queenside"),  # RKBBQNNR: king b1 to c1, rook a1 to d1 (b1a1)
    (249, "queenside"),  # NRKBBQNR: king stays on c1, rook b1 to d1 (c1b1)
    (74, "queenside"),  # NNRKBBQR: king d1 and rook c1 swap (d1c1)
]


class Failure(Exception):
    pass


class LogRecords(logging.Handler):
    """Every log record of a scenario; the sent and received protocol lines
    are python-chess's DEBUG records."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.mutex = threading.Lock()
        self.records = []

    def emit(self, record):
        with self.mutex:
            self.records.append(record)

    def take(self):
        with self.mutex:
            got, self.records = self.records, []
        return got


LOG = LogRecords()


def sent_lines(records):
    return [r.getMessage().split(": << ", 1)[1] for r in records if ": << " in r.getMessage()]


def received_lines(records):
    return [r.getMessage().split(": >> ", 1)[1] for r in records if ": >> " in r.getMessage()]


class Session:
    """One engine process driven through python-chess; every call is bounded
    in time, and the process is killed when a bound is passed."""

    def __init__(self, exe, slow):
        self.slow = slow
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=1)
        self.engine = None
        self.engine = self.call("the handshake", lambda: chess.engine.SimpleEngine.popen_uci([exe]), 10.0)
        self.killed = False

    def call(self, what, fn, bound):
        """fn() run within bound seconds (times --slow), or a Failure."""
        future = self.pool.submit(fn)
        try:
            return future.result(timeout=bound * self.slow)
        except concurrent.futures.TimeoutError:
            self.kill()
            raise Failure("no answer within %.1f s to %s: the caller is left waiting" % (bound * self.slow, what))

    def kill(self):
        if self.engine is not None:
            self.killed = True
            try:
                os.kill(self.engine.transport.get_pid(), signal.SIGKILL)
            except (OSError, ProcessLookupError):
                pass

    def close(self):
        if self.engine is not None:
            future = self.pool.submit(self.engine.quit)
            try:
                future.result(timeout=5.0)
            except concurrent.futures.TimeoutError:
                self.kill()
                raise Failure("the engine did not exit after quit")
            except chess.engine.EngineTerminatedError:
                pass
            code = self.engine.transport.get_returncode()
            if not self.killed and code not in (0, None):
                raise Failure("the engine exited with status %s after quit" % code)
        self.pool.shutdown(wait=False)

    def play(self, board, limit, bound, **kwargs):
        """engine.play with the answer checked legal; returns (result, seconds)."""
        start = time.monotonic()
        result = self.call("play %s at %s" % (describe(limit), board.fen()),
                           lambda: self.engine.play(board, limit, **kwargs), bound)
        elapsed = time.monotonic() - start
        if result.move is None:
            raise Failure("no move from play %s at %s" % (describe(limit), board.fen()))
        if result.move not in board.legal_moves:
            raise Failure("illegal move %s at %s" % (result.move.uci(), board.fen()))
        if result.ponder is not None:
            after = board.copy()
            after.push(result.move)
            if result.ponder not in after.legal_moves:
                raise Failure("illegal ponder move %s at %s" % (result.ponder.uci(), after.fen()))
        return result, elapsed


def describe(limit):
    fields = ["%s=%s" % (k, v) for k, v in vars(limit).items() if v is not None]
    return "Limit(" + ", ".join(fields) + ")"


def check_pv(board, info):
    pv = info.get("pv")
    if not pv:
        raise Failure("an analysis line without moves: %r" % info)
    walk = board.copy()
    for move in pv:
        if move not in walk.legal_moves:
            raise Failure("illegal move %s in the line %s" % (move.uci(), [m.uci() for m in pv]))
        walk.push(move)


# The scenarios. Each gets a fresh session and raises Failure on a fault.


def castling_game(s):
    """Default options, standard chess: each side's first move is searched
    among its castlings only, then the engine plays both sides freely. The
    castlings come back in coordinate form."""
    board = chess.Board(CASTLING_READY)
    for ply in range(24):
        castles = [m for m in board.legal_moves if board.is_castling(m)] if ply < 2 else None
        LOG.take()
        result, _ = s.play(board, chess.engine.Limit(nodes=20000), 10.0, root_moves=castles, info=chess.engine.INFO_ALL)
        bestmove = [line for line in received_lines(LOG.take()) if line.startswith("bestmove")]
        if castles:
            if not board.is_castling(result.move):
                raise Failure("searched among castlings only, played %s" % result.move.uci())
            expected = board.uci(result.move)  # e1g1 / e1c1 on a standard board
            if not bestmove or bestmove[-1].split()[1] != expected:
                raise Failure("castling written %r, not as the king's two-square step %s" % (bestmove, expected))
        board.push(result.move)
        if board.is_game_over():
            break


def chess960_games(s):
    """Chess960 boards (python-chess sets UCI_Chess960 true and writes
    castlings king-takes-rook): each side's first move is a castling, then
    a few free moves."""
    for number, side in CHESS960_CASTLINGS:
        board = chess.Board.from_chess960_pos(number)
        for rank in (0, 7):
            king = board.king(chess.WHITE if rank == 0 else chess.BLACK)
            rooks = [sq for sq in chess.SquareSet(chess.BB_RANKS[rank]) if board.piece_type_at(sq) == chess.ROOK]
            rook = max(rooks) if side == "kingside" else min(rooks)
            king_to = chess.square(6 if side == "kingside" else 2, rank)
            rook_to = chess.square(5 if side == "kingside" else 3, rank)
            files = [chess.square_file(sq) for sq in (king, rook, king_to, rook_to)]
            for f in range(min(files), max(files) + 1):
                if chess.square(f, rank) not in (king, rook):
                    board.remove_piece_at(chess.square(f, rank))
        for ply in range(8):
            castles = [m for m in board.legal_moves if board.is_castling(m)] if ply < 2 else None
            if ply < 2 and not castles:
                raise Failure("fixture: no castling at %s" % board.fen())
            result, _ = s.play(board, chess.engine.Limit(nodes=5000), 10.0, root_moves=castles,
                               info=chess.engine.INFO_ALL)
            if castles and not board.is_castling(result.move):
                raise Failure("searched among castlings only, played %s at %s" % (result.move.uci(), board.fen()))
            board.push(result.move)
            if board.is_game_over():
                break


def multipv(s):
    """MultiPV 3 gives three distinct legal lines; with two legal moves, or
    with searchmoves naming two, it gives two."""
    cases = [
        (chess.Board(), None, 3),
        (chess.Board(BUSY_MIDDLEGAME), None, 3),
        (chess.Board(TWO_LEGAL_MOVES), None, 2),
        (chess.Board(), [chess.Move.from_uci("e2e4"), chess.Move.from_uci("d2d4")], 2),
    ]
    for board, root_moves, lines in cases:
        infos = s.call("analyse multipv 3 at %s" % board.fen(),
                       lambda: s.engine.analyse(board, chess.engine.Limit(depth=6), multipv=3, root_moves=root_moves),
                       10.0)
        if len(infos) != lines:
            raise Failure("%d lines instead of %d at %s%s: %r" % (
                len(infos), lines, board.fen(), " with searchmoves" if root_moves else "", infos))
        firsts = []
        for info in infos:
            check_pv(board, info)
            firsts.append(info["pv"][0])
        if len(set(firsts)) != len(firsts):
            raise Failure("repeated first moves %s at %s" % ([m.uci() for m in firsts], board.fen()))
        if root_moves and not set(firsts) <= set(root_moves):
            raise Failure("lines outside searchmoves: %s" % [m.uci() for m in firsts])


def pondering(s):
    """play(ponder=True) on a clock: the opponent answers with the predicted
    move (python-chess sends ponderhit) or with another one (stop, then a new
    search). Every answer comes before the mover's clock runs out."""
    board = chess.Board(CASTLING_READY)
    clock = {chess.WHITE: 3.0, chess.BLACK: 3.0}
    hits = misses = 0
    rng = random.Random(7)
    LOG.take()
    for turn in range(8):
        limit = chess.engine.Limit(white_clock=clock[chess.WHITE], black_clock=clock[chess.BLACK],
                                   white_inc=0.05, black_inc=0.05)
        mover = board.turn
        result, elapsed = s.play(board, limit, clock[mover] + 5.0, ponder=True)
        if elapsed > clock[mover]:
            raise Failure("answer after %.3f s with %.3f s on the clock" % (elapsed, clock[mover]))
        clock[mover] += 0.05 - elapsed
        board.push(result.move)
        if board.is_game_over():
            break
        others = [m for m in board.legal_moves if m != result.ponder]
        if result.ponder is not None and (turn % 2 == 0 or not others):
            reply = result.ponder
            hits += 1
        else:
            reply = rng.choice(others)
            misses += 1
        board.push(reply)
        if board.is_game_over():
            break
    sent = sent_lines(LOG.take())
    if hits == 0 or "ponderhit" not in sent:
        raise Failure("no ponderhit was exercised (no ponder moves given?)")
    if misses == 0 or "stop" not in sent:
        raise Failure("no ponder miss was exercised")
    if "Ponder" not in s.engine.options or s.engine.options["Ponder"].type != "check":
        raise Failure("no check option Ponder declared: GUIs will not offer pondering")


def limits(s):
    """Each kind of limit answers with a legal move, the movetime and clock
    ones in time; the first search of the process is a short clock."""
    board = chess.Board(BUSY_MIDDLEGAME)
    # The first search of a fresh process: 300 ms on the clock.
    limit = chess.engine.Limit(white_clock=0.3, black_clock=0.3)
    _, elapsed = s.play(board, limit, 5.0)
    if elapsed > 0.3 * s.slow:
        raise Failure("first search answered after %.3f s with 0.3 s on the clock" % elapsed)
    for movetime in (0.001, 0.01, 0.05):
        _, elapsed = s.play(board, chess.engine.Limit(time=movetime), 5.0)
        if elapsed > movetime + 0.5 * s.slow:
            raise Failure("movetime %d ms answered after %.0f ms" % (movetime * 1000, elapsed * 1000))
    for clock in (0.1, 0.2, 1.0):
        limit = chess.engine.Limit(white_clock=clock, black_clock=clock, white_inc=0.01, black_inc=0.01)
        _, elapsed = s.play(board, limit, 5.0)
        if elapsed > clock * s.slow:
            raise Failure("%d ms clock answered after %.0f ms" % (clock * 1000, elapsed * 1000))
    s.play(board, chess.engine.Limit(nodes=3000), 10.0)
    result, _ = s.play(board, chess.engine.Limit(depth=5), 10.0, info=chess.engine.INFO_ALL)
    if result.info.get("depth") != 5:
        raise Failure("go depth 5 reported depth %r" % result.info.get("depth"))
    mate = chess.Board(MATE_IN_TWO)
    result, _ = s.play(mate, chess.engine.Limit(mate=2), 10.0, info=chess.engine.INFO_ALL)
    score = result.info.get("score")
    if result.move != chess.Move.from_uci("d5f6") or score is None or score.relative != chess.engine.Mate(2):
        raise Failure("go mate 2 gave %s with score %r" % (result.move.uci(), score))


def quick_stops(s):
    """go infinite stopped 0-5 ms after it was sent, as a GUI does when the
    user steps through a game: a legal bestmove every time."""
    rng = random.Random(11)
    for round_ in range(30):
        board = chess.Board(BUSY_MIDDLEGAME if round_ % 2 else CASTLING_READY)
        analysis = s.call("analysis", lambda: s.engine.analysis(board), 10.0)
        time.sleep(rng.uniform(0.0, 0.005))
        analysis.stop()
        best = s.call("the bestmove after stop (round %d)" % round_, analysis.wait, 5.0)
        if best.move is None or best.move not in board.legal_moves:
            raise Failure("bestmove %r after stop at %s" % (best.move, board.fen()))


def options(s):
    """The options a bot or a GUI sets: Move Overhead on a short clock, Clear
    Hash between two analyses of one position (the second reports what the
    first, in a fresh process, reported), and UCI_Elo with UCI_LimitStrength
    (small searches, legal moves in time)."""
    declared = s.engine.options
    expected = {"Move Overhead": ("spin", 60, 0, 5000), "Clear Hash": ("button", None, None, None),
                "UCI_LimitStrength": ("check", False, None, None),
                "UCI_Elo": ("spin", 1350, 1350, 1900)}
    for name, (kind, default, low, high) in expected.items():
        option = declared.get(name)
        if option is None or (option.type, option.default, option.min, option.max) != (kind, default, low, high):
            raise Failure("option %s declared as %r" % (name, option))
    board = chess.Board(BUSY_MIDDLEGAME)
    first = s.call("analyse depth 7", lambda: s.engine.analyse(board, chess.engine.Limit(depth=7)), 10.0)
    other = chess.Board(CASTLING_READY)
    s.call("analyse depth 7", lambda: s.engine.analyse(other, chess.engine.Limit(depth=7)), 10.0)
    s.call("Clear Hash", lambda: s.engine.configure({"Clear Hash": None}), 5.0)
    again = s.call("analyse depth 7", lambda: s.engine.analyse(board, chess.engine.Limit(depth=7)), 10.0)
    for key in ("score", "pv", "nodes", "depth"):
        if first.get(key) != again.get(key):
            raise Failure("after Clear Hash %s is %r, in the fresh process %r" % (key, again.get(key), first.get(key)))

    s.call("Move Overhead", lambda: s.engine.configure({"Move Overhead": 500}), 5.0)
    for clock in (0.6, 2.0):
        limit = chess.engine.Limit(white_clock=clock, black_clock=clock, white_inc=0.01, black_inc=0.01)
        _, elapsed = s.play(board, limit, 5.0)
        if elapsed > clock * s.slow:
            raise Failure("Move Overhead 500: %d ms clock answered after %.0f ms" % (clock * 1000, elapsed * 1000))

    s.call("UCI_Elo", lambda: s.engine.configure({"UCI_LimitStrength": True, "UCI_Elo": 1400}), 5.0)
    game = chess.Board()
    for _ in range(6):
        limit = chess.engine.Limit(white_clock=10.0, black_clock=10.0, white_inc=0.1, black_inc=0.1)
        result, elapsed = s.play(game, limit, 15.0, info=chess.engine.INFO_ALL)
        nodes = result.info.get("nodes", 0)
        if nodes > 20000 or elapsed > 10.0 * s.slow:
            raise Failure("UCI_Elo 1400 searched %d nodes in %.3f s" % (nodes, elapsed))
        game.push(result.move)


SCENARIOS = [castling_game, chess960_games, multipv, pondering, limits, quick_stops, options]


def run(scenario, exe, slow):
    LOG.take()
    session = None
    start = time.monotonic()
    problem = None
    try:
        session = Session(exe, slow)
        scenario(session)
    except Failure as err:
        problem = str(err)
    except chess.engine.EngineError as err:  # an engine line python-chess refused
        problem = "%s: %s" % (type(err).__name__, err)
    except Exception as err:  # the engine died, or a fault of this script
        problem = "%s: %s" % (type(err).__name__, err)
        traceback.print_exc()
    finally:
        if session is not None:
            try:
                session.close()
            except Failure as err:
                problem = problem or str(err)
            except Exception as err:
                problem = problem or "%s at quit: %s" % (type(err).__name__, err)
    warnings = [r for r in LOG.take() if r.levelno >= logging.WARNING]
    if warnings and not problem:
        problem = "python-chess logged: " + "; ".join(r.getMessage() for r in warnings[:5])
    elif warnings:
        problem += "; python-chess logged: " + "; ".join(r.getMessage() for r in warnings[:5])
    print("%-4s %-15s %5.1f s%s" % ("FAIL" if problem else "ok", scenario.__name__, time.monotonic() - start,
                                    "  " + problem if problem else ""), flush=True)
    return problem is None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--clients", help="the directory holding python-chess/ (default: clients/ of the shared data)")
    parser.add_argument("--shared", help="the shared data folder beside the project (found when not given)")
    parser.add_argument("--slow", type=float, default=1.0, help="factor on every timing bound")
    parser.add_argument("--only", help="run the one scenario of this name")
    args = parser.parse_args()

    clients = args.clients
    if clients is None:
        shared = uci_process.shared_dir(args.shared)
        clients = os.path.join(shared, "clients") if shared else None
    if clients is None or not os.path.isfile(os.path.join(clients, "python-chess", "chess", "engine.py")):
        print("SKIP: no python-chess copy in %s" % (os.path.abspath(clients) if clients else "a shared data folder"))
        return SKIP
    uci_process.import_python_chess(clients)
    global chess
    import chess  # noqa: F401
    import chess.engine  # noqa: F401

    root = logging.getLogger()
    root.setLevel(logging.DEBUG)
    root.addHandler(LOG)
    watchdog = threading.Timer(WATCHDOG_SECONDS * args.slow, lambda: (
        print("FAIL the run took over %d s" % (WATCHDOG_SECONDS * args.slow), flush=True), os._exit(1)))
    watchdog.daemon = True
    watchdog.start()

    chosen = [s for s in SCENARIOS if args.only in (None, s.__name__)]
    passed = sum(run(s, args.engine, args.slow) for s in chosen)
    print("%d of %d scenarios passed" % (passed, len(chosen)))
    return 0 if passed == len(chosen) else 1


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    sys.exit(main())
