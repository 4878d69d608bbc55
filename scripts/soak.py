#!/usr/bin/env python3
"""Soak test: hundreds of fast games of zentrik against Stockfish.

Each worker keeps one zentrik process for all of its games, as a GUI
tournament does, and changes its options between games: Hash (setoption,
1 to 256 MB), MultiPV 1 or 3, and FEN_Export in each of its four values (so
castling comes back as O-O, e1g1 or king-takes-rook e1h1). During searches
the driver sends "isready" and "stop" at random moments, and some moves are
searched with "go infinite" (ended by "stop") or "go ponder" (turned into a
timed search by "ponderhit"). Every few games is a long game in which the
driver picks quiet moves for both sides, so that zentrik sees more than 500
plies of history; it still searches every position and its answer is
checked.

A Stockfish referee lists the legal moves of every position ("go perft 1"),
so illegal best or ponder moves are caught whatever notation zentrik used.

Reported: games and plies, crashes (the process died; it is restarted),
hangs (no bestmove within the clock plus a margin), illegal moves, time
forfeits, slow answers to "isready" and "stop", malformed output lines,
"info string ERROR" lines, the peak resident memory of the zentrik
processes and how their resident memory grew from game to game (measured
with the table shrunk to 1 MB after each game).

  scripts/soak.py [--games 300] [--parallel 8] [--long-every 20]
                  [--time 3] [--inc 0.05] [--engine build/release/zentrik]

Needs python3 and Debian's stockfish (apt-get install -y stockfish). Not
part of CI: a few hundred games take several minutes.
"""

import argparse
import concurrent.futures
import os
import queue
import random
import re
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from match import OPENINGS, Engine, Referee, bare_material  # noqa: E402

FEN_EXPORTS = ["Arena", "X-FEN", "Shredder", "Standard"]
HASH_SIZES = [1, 2, 16, 64, 256]
MOVE_TEXT = re.compile(r"^([a-h][1-8][a-h][1-8][qrbn]?|O-O|O-O-O)$")
LONG_GAME_PLIES = 560
SLOW_REPLY = 1.5  # seconds allowed for readyok or for bestmove after stop
HANG_MARGIN = 5.0  # seconds beyond the mover's clock before a search counts as hung


class Tally:
    """Counters shared by the workers."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.notes = []
        self.peak_rss_kb = 0
        self.growth_kb = 0

    def add(self, what, n=1, note=None):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + n
            if note:
                self.notes.append(note)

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
        self.engine = Engine(self.command, "zentrik")
        self.engine.send("uci")
        if self.engine.wait_for("uciok", 10) is None:
            raise RuntimeError("zentrik gave no uciok")
        self.base_rss = 0  # resident kB with a 1 MB table after the first game

    def alive(self):
        return self.engine.alive()

    def send(self, text):
        self.engine.send(text)

    def lines_until(self, done, deadline, on_line=None):
        """Lines until done(line) holds for one of them, the deadline passes
        or the process ends; returns (lines, finished)."""
        got = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return got, False
            try:
                line = self.engine.lines.get(timeout=min(left, 0.05))
            except queue.Empty:
                if on_line:
                    on_line(None)
                continue
            if line is None:
                return got, False
            got.append(line)
            if on_line:
                on_line(line)
            if done(line):
                return got, True

    def ready(self, timeout=10):
        self.send("isready")
        _, ok = self.lines_until(lambda l: l == "readyok", time.monotonic() + timeout)
        return ok

    def pid(self):
        return self.engine.proc.pid

    def died(self):
        code = self.engine.proc.poll()
        return code if code is not None else None


def check_output(lines, tally):
    """Malformed pv lines and error lines in one search's output."""
    for line in lines:
        if line.startswith("info string ERROR"):
            tally.add("error lines", note=line)
        if " pv " in line or line.startswith("info pv "):
            moves = line.split(" pv ", 1)[1].split()
            if not all(MOVE_TEXT.match(m) for m in moves):
                tally.add("malformed lines", note=line)
        if line.startswith("bestmove"):
            words = line.split()
            ok = len(words) in (2, 4) and (MOVE_TEXT.match(words[1]) or words[1] == "0000")
            if len(words) == 4:
                ok = ok and words[2] == "ponder" and MOVE_TEXT.match(words[3])
            if not ok:
                tally.add("malformed lines", note=line)


def search(z, moves, clock, inc, rng, tally, style=None):
    """One zentrik search of the position after `moves`; returns (bestmove
    line or None, time charged in ms, reason when it failed, the style of
    search)."""
    z.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    side = len(moves) % 2
    style = style or rng.choices(
        ["timed", "isready", "stop", "infinite", "ponder", "nodes", "movetime"],
        weights=[60, 10, 8, 6, 6, 5, 5])[0]
    clocks = "wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], inc, inc)
    go = {"timed": "go " + clocks, "isready": "go " + clocks, "stop": "go " + clocks,
          "infinite": "go infinite", "ponder": "go ponder " + clocks,
          "nodes": "go nodes %d" % rng.randint(1000, 200000),
          "movetime": "go movetime %d" % rng.randint(5, 120)}[style]
    deadline_span = clock[side] / 1000.0 + HANG_MARGIN
    z.send(go)
    start = time.monotonic()
    charged_from = start
    # The one message the driver sends while the search runs, and when.
    poke = {"isready": "isready", "stop": "stop", "infinite": "stop", "ponder": "ponderhit"}.get(style)
    poke_at = start + rng.uniform(0.0, 0.15 if style != "isready" else 0.05)
    state = {"poked": None, "readyok": None}

    def on_line(line):
        now = time.monotonic()
        if poke and state["poked"] is None and now >= poke_at:
            z.send(poke)
            state["poked"] = now
        if line == "readyok":
            state["readyok"] = now

    need_ready = style == "isready"
    # Both bestmove and, for isready, readyok (which may come after it).
    got = []
    best = None
    deadline = start + deadline_span
    while True:
        lines, ok = z.lines_until(lambda l: l.startswith("bestmove") or l == "readyok", deadline, on_line)
        got += lines
        if not ok:
            break
        if lines[-1].startswith("bestmove"):
            best = lines[-1]
        if best and (not need_ready or state["readyok"] is not None):
            break
        if poke and state["poked"] is None:
            # The search ended before the driver's message went out: send it
            # now, so that every style really sends it once.
            on_line(None)
    now = time.monotonic()
    check_output(got, tally)
    if best is None:
        return None, 0, "crash" if not z.alive() else "hang", style
    best_at = now
    if style == "ponder" and state["poked"] is not None:
        charged_from = state["poked"]
    if state["poked"] is not None and poke in ("stop",) and best_at - state["poked"] > SLOW_REPLY:
        tally.add("slow stop", note="bestmove %.2f s after stop" % (best_at - state["poked"]))
    if need_ready and state["readyok"] is not None and state["readyok"] - state["poked"] > SLOW_REPLY:
        tally.add("slow readyok", note="readyok %.2f s after isready" % (state["readyok"] - state["poked"]))
    tally.add("searches")
    tally.add("style " + style)
    spent = (best_at - charged_from) * 1000.0 if style not in ("infinite", "nodes", "movetime") else 0.0
    return best, spent, None, style


def new_game_options(z, rng, tally, game):
    """Options of the next game, set while idle; returns them for the report."""
    options = {"Hash": rng.choice(HASH_SIZES), "MultiPV": rng.choice([1, 3]),
               "FEN_Export": FEN_EXPORTS[game % 4]}
    for name, value in options.items():
        z.send("setoption name %s value %s" % (name, value))
    z.send("ucinewgame")
    if not z.ready():
        raise RuntimeError("no readyok after setoption")
    return options


def play_game(game, z, sf, referee, args, rng, tally):
    """One game; returns (plies, outcome text)."""
    long_game = args.long_every > 0 and game % args.long_every == args.long_every - 1
    options = new_game_options(z, rng, tally, game)
    sf.send("ucinewgame")
    opening = [] if long_game else OPENINGS[game % len(OPENINGS)].split()
    moves = list(opening)
    zentrik_white = game % 2 == 0
    clock = [args.time * 1000.0, args.time * 1000.0]
    inc = args.inc * 1000.0
    seen = {}
    pending_ponder = None
    while True:
        legal, fen, in_check = referee.examine(moves)
        if pending_ponder is not None:
            if to_standard(pending_ponder, fen) not in legal:
                tally.add("illegal ponder moves", note="ponder %s at %s" % (pending_ponder, fen))
            pending_ponder = None
        fields = fen.split()
        side = 0 if fields[1] == "w" else 1
        if not legal:
            return len(moves), "mate" if in_check else "stalemate"
        if long_game:
            if len(moves) >= LONG_GAME_PLIES:
                return len(moves), "long game done"
            if len(moves) % 97 == 50:
                # Hash replaced in the middle of a game, between two searches.
                z.send("setoption name Hash value %d" % rng.choice(HASH_SIZES))
        else:
            key = " ".join(fields[:4])
            seen[key] = seen.get(key, 0) + 1
            if seen[key] >= 3:
                return len(moves), "repetition"
            if int(fields[4]) >= 100:
                return len(moves), "fifty moves"
            if bare_material(fen):
                return len(moves), "bare kings"

        zentrik_moves = long_game or (side == 0) == zentrik_white
        if zentrik_moves:
            style = None
            if long_game:
                style = rng.choice(["movetime", "nodes", "timed", "stop", "isready"])
                clock = [args.time * 1000.0, args.time * 1000.0]
            line, spent, failure, style = search(z, moves, clock, inc, rng, tally, style)
            if failure:
                tally.add(failure + "es" if failure == "crash" else failure + "s",
                          note="%s at ply %d, options %s, exit %s: %s" % (
                              failure, len(moves), options, z.died(), fen))
                return len(moves), failure
            left = clock[side]
            clock[side] -= spent
            if clock[side] < 0 and not long_game:
                tally.add("time forfeits", note="%s search took %.0f ms of the %.0f ms left at %s" % (
                    style or "timed", spent, left, fen))
                return len(moves), "time forfeit"
            clock[side] += inc
            words = line.split()
            move = to_standard(words[1], fen)
            if move not in legal:
                tally.add("illegal moves", note="%s (%s) at %s, options %s" % (words[1], move, fen, options))
                return len(moves), "illegal move"
            if len(words) == 4:
                pending_ponder = words[3]
            if long_game:
                # The driver's own quiet move keeps the game going.
                quiet = [m for m in sorted(legal) if piece_at(fen, m[2:4]) is None and
                         piece_at(fen, m[:2]) not in ("P", "p")]
                move = rng.choice(quiet or sorted(legal))
                pending_ponder = None
        else:
            sf.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
            sf.send("go wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], inc, inc))
            answer = sf.wait_for("bestmove", clock[side] / 1000.0 + HANG_MARGIN)
            if answer is None:
                raise RuntimeError("stockfish did not answer")
            move = answer.split()[1]
        moves.append(move)


def worker(index, games, args, tally):
    rng = random.Random(args.seed * 1000 + index)
    command = [args.engine]
    z = Zentrik(command, tally)
    sf = Engine([args.stockfish], "stockfish")
    sf.send("uci")
    sf.wait_for("uciok", 10)
    sf.send("setoption name Skill Level value %d" % args.skill)
    referee = Referee(args.stockfish)
    try:
        for game in games:
            plies, outcome = play_game(game, z, sf, referee, args, rng, tally)
            tally.add("games")
            tally.add("plies", plies)
            if plies > 500:
                tally.add("games over 500 plies")
            rss, hwm = rss_kb(z.pid())
            with tally.lock:
                tally.peak_rss_kb = max(tally.peak_rss_kb, hwm)
            print("game %3d: %-15s %4d plies, rss %6d kB, peak %6d kB" % (game, outcome, plies, rss, hwm),
                  flush=True)
            if not z.alive() or outcome in ("crash", "hang"):
                z.engine.proc.kill()
                z.start()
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
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--games", type=int, default=300)
    parser.add_argument("--parallel", type=int, default=8)
    parser.add_argument("--long-every", type=int, default=20, help="every Nth game is a long one")
    parser.add_argument("--time", type=float, default=3.0, help="seconds per side")
    parser.add_argument("--inc", type=float, default=0.05, help="increment in seconds")
    parser.add_argument("--skill", type=int, default=3, help="Stockfish Skill Level")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "release", "zentrik"))
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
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
    print("  search styles: " + ", ".join(
        "%s %d" % (k[6:], v) for k, v in sorted(tally.counts.items()) if k.startswith("style ")))
    faults = ["crashes", "hangs", "illegal moves", "illegal ponder moves", "time forfeits",
              "slow stop", "slow readyok", "malformed lines", "error lines"]
    for what in faults:
        print("  %-22s %d" % (what, tally.get(what)))
    print("  peak resident memory   %.1f MB" % (tally.peak_rss_kb / 1024.0))
    print("  resident growth from game to game (1 MB table): %.1f MB" % (tally.growth_kb / 1024.0))
    for note in tally.notes[:20]:
        print("  note: " + note)
    bad = sum(tally.get(w) for w in faults[:5])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
