#!/usr/bin/env python3
"""Soak test: hundreds of fast games of zentrik against Stockfish.

Each worker keeps one zentrik process for all of its games, as a GUI
tournament does, and changes its options between games: Hash (setoption,
1 to 256 MB), MultiPV 1 or 3, and FEN_Export in each of its four values (so
castling comes back as O-O, e1g1 or king-takes-rook e1h1). During searches
the driver sends "isready" and "stop" at random moments, and some moves are
searched with "go infinite" (ended by "stop", some of them 0-5 ms after the
"go", before the first iteration can end) or "go ponder" (turned into a
timed search by "ponderhit"), "go movetime" from 1 to 120 ms, "go nodes",
and single searches on a clock of 20 to 200 ms. Every few games is a long
game in which the driver picks quiet moves for both sides, so that zentrik
sees more than 500 plies of history; it still searches every position and
its answer is checked.

Games vary: the regular clock (--time, --inc), bullet at 1 s + 0.01 s, and
games that start on a clock under 200 ms with a fresh zentrik process (its
first search then runs on that clock). Every few games starts from a random
Chess960 position with "UCI_Chess960 true" sent to zentrik, the opponent and
the referee; zentrik must write its castlings king-takes-rook there. Some
workers never set an option (Hash, MultiPV and FEN_Export stay at their
defaults, as in a user's first game): their castlings must be written in the
referee's own coordinate form, exactly like every other move.

A Stockfish referee lists the legal moves of every position ("go perft 1"),
so illegal best or ponder moves are caught whatever notation zentrik used.

Reported: games and plies, crashes (the process died; it is restarted),
missing bestmoves (none within the clock plus a margin, or within a few
seconds of "stop"; the process is restarted), illegal moves, late answers
(a bestmove after the mover's clock ran out: a time forfeit), movetime
answers past N + 10 ms (reported apart: the driver's own timing on a loaded
machine is part of that), slow answers to "isready" and "stop", malformed
output lines,
"info string ERROR" lines, the peak resident memory of the zentrik
processes and how their resident memory grew from game to game (measured
with the table shrunk to 1 MB after each game).

  scripts/soak.py [--games 300] [--parallel 8] [--long-every 20]
                  [--chess960-every 4] [--defaults-every 3]
                  [--time 3] [--inc 0.05] [--engine build/release/zentrik]
                  [--threads 2-8 | --threads 1,2,4,8]

With --threads each game sets one value of the list (drawn per game), also
in the workers that otherwise keep the defaults; without it Threads is never
sent.

Needs python3 and Debian's stockfish (apt-get install -y stockfish). Not
part of CI: a few hundred games take several minutes.
"""

import argparse
import concurrent.futures
import os
import random
import re
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from match import OPENINGS  # noqa: E402
from uci_process import DEFAULT_ENGINE, STOCKFISH, Referee, UciProcess, int_list  # noqa: E402

FEN_EXPORTS = ["Arena", "X-FEN", "Shredder", "Standard"]
HASH_SIZES = [1, 2, 16, 64, 256]
MOVE_TEXT = re.compile(r"^([a-h][1-8][a-h][1-8][qrbn]?|O-O|O-O-O)$")
LONG_GAME_PLIES = 560
SLOW_REPLY = 1.5  # seconds allowed for readyok or for bestmove after stop
HANG_MARGIN = 5.0  # seconds beyond the mover's clock before a search counts as hung
MOVETIME_MARGIN = 10  # ms a "go movetime N" answer may take beyond N


class Tally:
    """Counters shared by the workers."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.notes = {}  # the first few notes of each kind of fault
        self.peak_rss_kb = 0
        self.growth_kb = 0
        self.movetime_over = -1000.0  # the worst movetime answer past N, in ms

    def add(self, what, n=1, note=None):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + n
            if note and len(self.notes.setdefault(what, [])) < 4:
                self.notes[what].append(note)

    def get(self, what):
        return self.counts.get(what, 0)


def square_index(name):
    return (ord(name[0]) - ord("a")) + 8 * (ord(name[1]) - ord("1"))


def piece_at(fen, name):
    """The FEN letter on a square, or None."""
    target = square_index(name)
    rank, file = 7, 0
    for c in fen.split()[0]:
        if c == "/":
            rank, file = rank - 1, 0
        elif c.isdigit():
            file += int(c)
        else:
            if rank * 8 + file == target:
                return c
            file += 1
    return None


def to_standard(text, fen):
    """A move of zentrik's under any FEN_Export value, written as the referee
    writes it (castling as the king's two-square move)."""
    rank = "1" if fen.split()[1] == "w" else "8"
    if text == "O-O":
        return "e%sg%s" % (rank, rank)
    if text == "O-O-O":
        return "e%sc%s" % (rank, rank)
    # Shredder writes the king taking its own rook; a rook going from e1 to
    # h1 reads the same, so the piece on the from-square decides.
    if len(text) == 4 and text[0] == "e" and text[1] == rank and text[3] == rank and text[2] in "ah":
        king = piece_at(fen, text[:2])
        rook = piece_at(fen, text[2:])
        if king in ("K", "k") and rook in ("R", "r"):
            return "e%s%s%s" % (rank, "g" if text[2] == "h" else "c", rank)
    return text


def is_castling(move, fen):
    """A king move onto its own rook (as the referee writes Chess960
    castlings) or two files sideways."""
    king = piece_at(fen, move[:2])
    if king not in ("K", "k"):
        return False
    target = piece_at(fen, move[2:4])
    own_rook = "R" if king == "K" else "r"
    return target == own_rook or abs(ord(move[0]) - ord(move[2])) == 2


def rss_kb(pid):
    """(VmRSS, VmHWM) of a process in kB, zeros when it has gone."""
    rss = hwm = 0
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
    except OSError:
        pass
    return rss, hwm


class Zentrik:
    """One zentrik process with the options of the current game; restarted
    after a crash."""

    def __init__(self, command, tally):
        self.command = command
        self.tally = tally
        self.start()

    def start(self):
        self.engine = UciProcess(self.command, "zentrik")
        if not self.engine.handshake():
            raise RuntimeError("zentrik gave no uciok")
        self.base_rss = 0  # resident kB with a 1 MB table after the first game
        self.chess960 = False  # UCI_Chess960 as last sent
        self.games = 0  # games played by this process

    def restart(self):
        """quit (killed when it does not end within 2 s), then a new process."""
        self.engine.close()
        self.start()

    def alive(self):
        return self.engine.alive()

    def send(self, text):
        self.engine.send(text)

    def lines_until(self, done, deadline, on_line=None):
        """Lines until done(line) holds for one of them, the deadline passes
        or the process ends; returns (lines, finished). on_line sees every
        line, and None every 50 ms without one."""
        return self.engine.collect_until(done, deadline - time.monotonic(), on_line, poll=0.05)

    def ready(self, timeout=10):
        return self.engine.ready(timeout)

    def pid(self):
        return self.engine.pid

    def died(self):
        return self.engine.exit_code()


# Busy middlegames, where a first iteration takes longer than a quick stop
# or a short movetime allows.
MIDDLEGAMES = [
    "r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "r2qnrnk/p2b2b1/1p1p2pp/2pPpp2/1PP1P3/PRNBB3/3QNPPP/5RK1 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
]
COORDINATE_TEXT = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")
# Knight pairs of the Chess960 numbering, on the five squares left once the
# bishops and the queen stand.
KNIGHTS_960 = ["NN---", "N-N--", "N--N-", "N---N", "-NN--", "-N-N-", "-N--N", "--NN-", "--N-N", "---NN"]


def chess960_fen(number, shredder):
    """The Chess960 start position of a number (518 is the standard one), its
    castling rights in Shredder letters (HAha) or as KQkq."""
    rank = [None] * 8
    number, b = divmod(number, 4)
    rank[2 * b + 1] = "B"
    number, b = divmod(number, 4)
    rank[2 * b] = "B"
    number, q = divmod(number, 6)
    rank[[i for i in range(8) if rank[i] is None][q]] = "Q"
    for i, c in zip([i for i in range(8) if rank[i] is None], KNIGHTS_960[number]):
        if c == "N":
            rank[i] = "N"
    for i, c in zip([i for i in range(8) if rank[i] is None], "RKR"):
        rank[i] = c
    back = "".join(rank)
    rooks = [i for i, c in enumerate(back) if c == "R"]
    if shredder:
        rights = "".join("abcdefgh"[i] for i in reversed(rooks))
        rights = rights.upper() + rights
    else:
        rights = "KQkq"
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (back.lower(), back, rights)


def check_output(lines, tally, strict):
    """Malformed pv lines and error lines in one search's output; strict:
    every move in coordinate form."""
    text = COORDINATE_TEXT if strict else MOVE_TEXT
    for line in lines:
        if line.startswith("info string ERROR"):
            tally.add("error lines", note=line)
        if " pv " in line or line.startswith("info pv "):
            moves = line.split(" pv ", 1)[1].split()
            if not all(text.match(m) for m in moves):
                tally.add("malformed lines", note=line)
        if line.startswith("bestmove"):
            words = line.split()
            ok = len(words) in (2, 4) and (text.match(words[1]) or words[1] == "0000")
            if len(words) == 4:
                ok = ok and words[2] == "ponder" and text.match(words[3])
            if not ok:
                tally.add("malformed lines", note=line)


STYLES = ["timed", "isready", "stop", "infinite", "quickstop", "ponder", "nodes", "movetime", "shortmovetime",
          "shortclock"]
# Regular games mix every style; on bullet and short clocks the game clock
# matters, so timed searches dominate.
WEIGHTS = {"regular": [50, 8, 6, 5, 6, 5, 4, 4, 6, 6], "fast": [80, 2, 2, 0, 6, 2, 0, 0, 4, 4]}


def search(z, game, moves, clock, inc, rng, tally, style=None):
    """One zentrik search of the position after `moves`; returns (bestmove
    line or None, time charged in ms, reason when it failed, the style of
    search)."""
    z.send("position %s%s" % (game["start"], " moves " + " ".join(moves) if moves else ""))
    side = len(moves) % 2
    style = style or rng.choices(STYLES, weights=WEIGHTS[game["pace"]])[0]
    clocks = "wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], inc, inc)
    budget = None  # the longest answer a movetime or a one-off clock allows, in ms
    if style == "shortclock":
        short = rng.randint(20, 200)
        clocks = "wtime %d btime %d" % (short, short)
        budget = short
    movetime = rng.randint(5, 120) if style == "movetime" else rng.randint(1, 20)
    go = {"timed": "go " + clocks, "isready": "go " + clocks, "stop": "go " + clocks,
          "infinite": "go infinite", "quickstop": "go infinite", "ponder": "go ponder " + clocks,
          "nodes": "go nodes %d" % rng.randint(1000, 200000), "movetime": "go movetime %d" % movetime,
          "shortmovetime": "go movetime %d" % movetime, "shortclock": "go " + clocks}[style]
    deadline_span = clock[side] / 1000.0 + HANG_MARGIN
    # The one message the driver sends while the search runs, and when.
    poke = {"isready": "isready", "stop": "stop", "infinite": "stop", "quickstop": "stop",
            "ponder": "ponderhit"}.get(style)
    state = {"poked": None, "readyok": None}
    z.send(go)
    start = time.monotonic()
    charged_from = start
    if style == "quickstop":
        # At once, before the first iteration can finish: sent here, not
        # from the reading loop, whose polls are coarser than that.
        pause = rng.uniform(0.0, 0.005)
        if pause > 0.0005:
            time.sleep(pause)
        z.send("stop")
        state["poked"] = time.monotonic()
        deadline_span = SLOW_REPLY + HANG_MARGIN
    poke_at = start + rng.uniform(0.0, 0.15 if style != "isready" else 0.05)

    def on_line(line):
        now = time.monotonic()
        if poke and state["poked"] is None and now >= poke_at:
            z.send(poke)
            state["poked"] = now
        if line == "readyok":
            state["readyok"] = z.engine.last_arrival

    need_ready = style == "isready"
    # Both bestmove and, for isready, readyok (which may come after it).
    got = []
    best = None
    best_at = None
    deadline = start + deadline_span
    while True:
        lines, ok = z.lines_until(lambda l: l.startswith("bestmove") or l == "readyok", deadline, on_line)
        got += lines
        if not ok:
            break
        if lines[-1].startswith("bestmove"):
            best = lines[-1]
            best_at = z.engine.last_arrival  # when the line came, not when the driver read it
        if best and (not need_ready or state["readyok"] is not None):
            break
        if poke and state["poked"] is None:
            # The search ended before the driver's message went out: send it
            # now, so that every style really sends it once.
            on_line(None)
    check_output(got, tally, game["strict"])
    if best is None:
        return None, 0, "crash" if not z.alive() else "hang", style
    if style == "ponder" and state["poked"] is not None:
        charged_from = state["poked"]
    if state["poked"] is not None and poke in ("stop",) and best_at - state["poked"] > SLOW_REPLY:
        tally.add("slow stop", note="bestmove %.2f s after stop" % (best_at - state["poked"]))
    if need_ready and state["readyok"] is not None and state["readyok"] - state["poked"] > SLOW_REPLY:
        tally.add("slow readyok", note="readyok %.2f s after isready" % (state["readyok"] - state["poked"]))
    tally.add("searches")
    tally.add("style " + style)
    took = (best_at - start) * 1000.0
    if style in ("movetime", "shortmovetime"):
        with tally.lock:
            tally.movetime_over = max(tally.movetime_over, took - movetime)
        if took > movetime + MOVETIME_MARGIN:
            tally.add("slow movetime", note="go movetime %d answered after %.1f ms" % (movetime, took))
    if budget is not None and took > budget:
        tally.add("late answers", note="go %s answered after %.1f ms" % (clocks, took))
    spent = (best_at - charged_from) * 1000.0 if style in ("timed", "isready", "stop", "ponder") else 0.0
    return best, spent, None, style


def game_threads(args, index):
    """The Threads value of a game under --threads, else None; drawn apart
    from the worker's choices, so that everything else stays as in a run
    without --threads."""
    return random.Random(args.seed * 7907 + index).choice(args.threads) if args.threads else None


def new_game_options(z, rng, game, index, defaults, args):
    """Options of the next game, set while idle; returns them for the report.
    A worker on defaults only ever sends UCI_Chess960, as python-chess does
    for every game, and Threads when the soak is given a list of them."""
    options = {}
    if not defaults:
        options = {"Hash": rng.choice(HASH_SIZES), "MultiPV": rng.choice([1, 3]),
                   "FEN_Export": FEN_EXPORTS[index % 4]}
    if args.threads:
        options["Threads"] = game_threads(args, index)
    if game["chess960"] or z.chess960:
        options["UCI_Chess960"] = "true" if game["chess960"] else "false"
        z.chess960 = game["chess960"]
    for name, value in options.items():
        z.send("setoption name %s value %s" % (name, value))
    z.send("ucinewgame")
    if not z.ready():
        raise RuntimeError("no readyok after setoption")
    return options


def game_kind(index, args, defaults):
    """The start, clock and notation rules of one game."""
    rng = random.Random(args.seed * 7919 + index)
    long_game = args.long_every > 0 and index % args.long_every == args.long_every - 1
    chess960 = not long_game and args.chess960_every > 0 and index % args.chess960_every == 1
    pace = ["regular", "bullet", "short"][index % 3] if not long_game else "regular"
    middlegame = not long_game and not chess960 and index % 5 == 3
    if chess960:
        start = "fen " + chess960_fen(rng.randrange(960), shredder=rng.random() < 0.5)
    elif middlegame:
        start = "fen " + MIDDLEGAMES[(index // 5) % len(MIDDLEGAMES)]
    else:
        start = "startpos"
    time_ms, inc_ms = {"regular": (args.time * 1000.0, args.inc * 1000.0), "bullet": (1000.0, 10.0),
                       "short": (rng.randint(100, 199), 10.0)}[pace]
    return {"long": long_game, "chess960": chess960, "middlegame": middlegame, "start": start, "time": time_ms, "inc": inc_ms,
            "pace": "regular" if pace == "regular" else "fast", "kind": pace,
            # Castlings must come back exactly as the referee lists them:
            # king-takes-rook under UCI_Chess960, e1g1 under the defaults.
            "strict": chess960 or defaults}


def play_game(index, z, sf, referee, args, rng, tally, defaults):
    """One game; returns (plies, outcome text)."""
    game = game_kind(index, args, defaults)
    long_game = game["long"]
    if game["kind"] == "short" and z.games > 0:
        # A fresh process, so that its very first search runs on this clock.
        z.restart()
    options = new_game_options(z, rng, game, index, defaults, args)
    if "Threads" in options:
        tally.add("threads %d" % options["Threads"])
    sf.set_option("UCI_Chess960", "true" if game["chess960"] else "false")
    referee.set_chess960(game["chess960"])
    sf.send("ucinewgame")
    opening = [] if game["start"] != "startpos" or long_game else OPENINGS[index % len(OPENINGS)].split()
    moves = list(opening)
    zentrik_white = index % 2 == 0
    if game["middlegame"]:
        # zentrik searches the start position itself.
        zentrik_white = game["start"].split()[2] == "w"
    clock = [game["time"], game["time"]]
    inc = game["inc"]
    seen = {}
    pending_ponder = None
    z.games += 1
    while True:
        # A long game runs on through repetitions and the fifty-move rule.
        position = referee.judge(moves, game["start"], None if long_game else seen)
        legal, fen, side = position.legal, position.fen, position.side
        if pending_ponder is not None:
            ponder = pending_ponder if game["strict"] else to_standard(pending_ponder, fen)
            if ponder not in legal:
                tally.add("illegal ponder moves", note="ponder %s at %s" % (pending_ponder, fen))
            pending_ponder = None
        if position.end is not None:
            return len(moves), position.end
        if long_game:
            if len(moves) >= LONG_GAME_PLIES:
                return len(moves), "long game done"
            if len(moves) % 97 == 50 and not defaults:
                # Hash replaced in the middle of a game, between two searches.
                z.send("setoption name Hash value %d" % rng.choice(HASH_SIZES))

        zentrik_moves = long_game or (side == 0) == zentrik_white
        if zentrik_moves:
            style = None
            if long_game:
                style = rng.choice(["movetime", "nodes", "timed", "stop", "isready", "quickstop"])
                clock = [game["time"], game["time"]]
            elif game["middlegame"] and len(moves) < 4:
                # The busy start position itself, stopped at once or given
                # a few milliseconds.
                style = ["quickstop", "shortmovetime"][len(moves) // 2]
            line, spent, failure, style = search(z, game, moves, clock, inc, rng, tally, style)
            if failure:
                tally.add({"crash": "crashes", "hang": "missing bestmove"}[failure],
                          note="%s at ply %d after %s, options %s, exit %s: %s" % (
                              failure, len(moves), style, options, z.died(), fen))
                return len(moves), failure
            left = clock[side]
            clock[side] -= spent
            if clock[side] < 0 and not long_game:
                tally.add("late answers", note="%s search took %.0f ms of the %.0f ms left at %s" % (
                    style or "timed", spent, left, fen))
                return len(moves), "time forfeit"
            clock[side] += inc
            words = line.split()
            move = words[1] if game["strict"] else to_standard(words[1], fen)
            if move not in legal:
                tally.add("illegal moves", note="%s (%s) at %s, %s game, options %s" % (
                    words[1], move, fen, "Chess960" if game["chess960"] else "standard", options))
                return len(moves), "illegal move"
            if len(words) == 4:
                pending_ponder = words[3]
            if is_castling(move, fen):
                tally.add("castlings " + ("Chess960" if game["chess960"] else "standard"))
            if long_game:
                # The driver's own quiet move keeps the game going.
                quiet = [m for m in sorted(legal) if piece_at(fen, m[2:4]) is None and
                         piece_at(fen, m[:2]) not in ("P", "p")]
                move = rng.choice(quiet or sorted(legal))
                pending_ponder = None
        else:
            sf.send("position %s%s" % (game["start"], " moves " + " ".join(moves) if moves else ""))
            # The opponent's clock is not run down: only zentrik's answers are judged.
            sf.send("go wtime %d btime %d winc %d binc %d" % (
                max(clock[0], game["time"]), max(clock[1], game["time"]), inc, inc))
            answer = sf.wait_for("bestmove", game["time"] / 1000.0 + HANG_MARGIN)
            if answer is None:
                raise RuntimeError("stockfish did not answer")
            move = answer.split()[1]
        moves.append(move)


def worker(index, games, args, tally):
    rng = random.Random(args.seed * 1000 + index)
    # Some workers never set an option: every game on the engine's defaults.
    defaults = args.defaults_every > 0 and index % args.defaults_every == args.defaults_every - 1
    command = [args.engine]
    z = Zentrik(command, tally)
    sf = UciProcess([args.stockfish], "stockfish")
    sf.handshake()
    sf.set_option("Skill Level", args.skill)
    referee = Referee(args.stockfish)
    try:
        for game in games:
            plies, outcome = play_game(game, z, sf, referee, args, rng, tally, defaults)
            tally.add("games")
            tally.add("plies", plies)
            kind = game_kind(game, args, defaults)
            tally.add("kind " + ("long" if kind["long"] else kind["kind"]))
            if kind["chess960"]:
                tally.add("kind Chess960")
            if kind["middlegame"]:
                tally.add("kind middlegame start")
            if defaults:
                tally.add("kind default options")
            if plies > 500:
                tally.add("games over 500 plies")
            rss, hwm = rss_kb(z.pid())
            with tally.lock:
                tally.peak_rss_kb = max(tally.peak_rss_kb, hwm)
            threads = game_threads(args, game)
            print("game %3d: %-15s %4d plies, %s%s%s%s%s, rss %6d kB, peak %6d kB" % (
                game, outcome, plies, kind["kind"], " Chess960" if kind["chess960"] else "",
                " middlegame" if kind["middlegame"] else "", " defaults" if defaults else "",
                " threads %d" % threads if threads else "", rss, hwm), flush=True)
            if not z.alive() or outcome in ("crash", "hang"):
                z.restart()
                continue
            if defaults:
                continue
            # With the table shrunk to 1 MB, what stays resident is the
            # engine's own storage: it must not grow from game to game.
            z.send("setoption name Hash value 1")
            z.ready()
            base, _ = rss_kb(z.pid())
            first = z.base_rss = z.base_rss or base
            with tally.lock:
                tally.growth_kb = max(tally.growth_kb, base - first)
    finally:
        z.engine.close()
        sf.close()
        referee.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--games", type=int, default=300)
    parser.add_argument("--parallel", type=int, default=8)
    parser.add_argument("--long-every", type=int, default=20, help="every Nth game is a long one")
    parser.add_argument("--chess960-every", type=int, default=4, help="every Nth game starts from a Chess960 position")
    parser.add_argument("--defaults-every", type=int, default=3, help="every Nth worker never sets an option")
    parser.add_argument("--time", type=float, default=3.0, help="seconds per side")
    parser.add_argument("--inc", type=float, default=0.05, help="increment in seconds")
    parser.add_argument("--skill", type=int, default=3, help="Stockfish Skill Level")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--engine", default=DEFAULT_ENGINE)
    parser.add_argument("--stockfish", default=STOCKFISH)
    parser.add_argument("--threads", type=int_list, default=None, metavar="LIST",
                        help="Threads values (e.g. 2-8 or 1,2,4,8): each game sets one of them; "
                             "by default Threads is never set")
    args = parser.parse_args()

    tally = Tally()
    started = time.monotonic()
    shares = [list(range(i, args.games, args.parallel)) for i in range(args.parallel)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
        for f in [pool.submit(worker, i, share, args, tally) for i, share in enumerate(shares)]:
            f.result()

    print("\nsoak: %d games, %d plies, %d searches in %.0f s; %d games over 500 plies" % (
        tally.get("games"), tally.get("plies"), tally.get("searches"), time.monotonic() - started,
        tally.get("games over 500 plies")))
    print("  games: " + ", ".join(
        "%s %d" % (k[5:], v) for k, v in sorted(tally.counts.items()) if k.startswith("kind ")))
    print("  castlings played by zentrik: standard %d, Chess960 %d" % (
        tally.get("castlings standard"), tally.get("castlings Chess960")))
    print("  search styles: " + ", ".join(
        "%s %d" % (k[6:], v) for k, v in sorted(tally.counts.items()) if k.startswith("style ")))
    if args.threads:
        print("  games by Threads: " + ", ".join(
            "%s %d" % (k[8:], v) for k, v in sorted(tally.counts.items(), key=lambda kv: kv[0].split()[-1].zfill(4))
            if k.startswith("threads ")))
    faults = [("crashes", "crashes"), ("missing bestmove", "missing bestmove"), ("illegal moves", "illegal moves"),
              ("illegal ponder moves", "illegal ponder moves"), ("late answers", "late answers (past the clock)"),
              ("slow movetime", "movetime past N + %d ms" % MOVETIME_MARGIN), ("slow stop", "slow stop"),
              ("slow readyok", "slow readyok"), ("malformed lines", "malformed lines"),
              ("error lines", "error lines")]
    for what, label in faults:
        print("  %-30s %d" % (label, tally.get(what)))
    print("  worst movetime overshoot       %.1f ms" % tally.movetime_over)
    print("  peak resident memory           %.1f MB" % (tally.peak_rss_kb / 1024.0))
    print("  resident growth from game to game (1 MB table): %.1f MB" % (tally.growth_kb / 1024.0))
    for what, notes in sorted(tally.notes.items()):
        for note in notes:
            print("  %s: %s" % (what, note))
    bad = sum(tally.get(w) for w, _ in faults[:5])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
