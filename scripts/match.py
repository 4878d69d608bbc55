#!/usr/bin/env python3
"""Plays zentrik against a weakened Stockfish at a short time control.

Every game runs on a real clock (time plus increment per move); each
engine's thinking time is measured from the "go" line to its "bestmove".
A third Stockfish process referees: it lists the legal moves of every
position ("go perft 1"), so an illegal zentrik move is caught, and its "d"
command gives the FEN and the checkers, from which the script decides mate,
stalemate, the fifty-move rule, threefold repetition and bare kings.

Counts: zentrik's wins, draws and losses, and how games ended (illegal
moves, time forfeits, crashes or hangs on either side). After each game
zentrik must leave on "quit" with exit code 0 within two seconds.

Exit code 0 when zentrik played every game through; 1 when it crashed,
hung, lost on time, played an illegal move or did not exit cleanly in any
game.

  scripts/match.py [--games 100] [--parallel 6] [--time 10] [--inc 0.1]
                   [--elo 1500 | --skill 5] [--engine build/release/zentrik]
                   [--option NAME=VALUE ...]

--option sets one of zentrik's options before every game (repeatable), as in
--option UCI_LimitStrength=true --option UCI_Elo=1700.

Needs python3 and Debian's stockfish (apt-get install -y stockfish).
"""

import argparse
import concurrent.futures
import os
import queue
import subprocess
import sys
import threading
import time

# Short openings, each played once with either colour.
OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6",
    "e2e4 c7c5 g1f3 d7d6",
    "e2e4 e7e6 d2d4 d7d5",
    "e2e4 c7c6 d2d4 d7d5",
    "d2d4 d7d5 c2c4 e7e6",
    "d2d4 g8f6 c2c4 g7g6",
    "d2d4 g8f6 c2c4 e7e6",
    "c2c4 e7e5 b1c3 g8f6",
    "g1f3 d7d5 g2g3 g8f6",
    "e2e4 d7d5 e4d5 d8d5",
    "e2e4 g8f6 e4e5 f6d5",
    "d2d4 f7f5 g2g3 g8f6",
    "e2e4 e7e5 f2f4 e5f4",
    "e2e4 c7c5 b1c3 b8c6",
    "d2d4 d7d5 c1f4 g8f6",
    "e2e4 d7d6 d2d4 g8f6",
    "c2c4 c7c5 g1f3 g8f6",
    "e2e4 e7e5 d2d4 e5d4",
    "b2b3 e7e5 c1b2 b8c6",
    "d2d4 e7e6 c2c4 f8b4",
    "e2e4 b7b6 d2d4 c8b7",
    "g2g3 d7d5 f1g2 e7e5",
    "e2e4 e7e5 g1f3 g8f6",
    "d2d4 g8f6 g1f3 d7d5",
    "e2e4 c7c5 c2c3 g8f6",
]


class Engine:
    """A UCI engine over pipes; lines are collected by a reader thread."""

    def __init__(self, command, name):
        self.name = name
        self.proc = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, bufsize=1)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)  # end of output: the process has gone

    def send(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def wait_for(self, prefix, timeout):
        """The first line beginning with prefix, or None on timeout or exit."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                return None
            if line.startswith(prefix):
                return line

    def collect_until(self, prefix, timeout):
        """All lines up to and including the first that begins with prefix."""
        got = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return got, False
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return got, False
            if line is None:
                return got, False
            got.append(line)
            if line.startswith(prefix):
                return got, True

    def alive(self):
        return self.proc.poll() is None

    def close(self):
        """Sends quit; returns None after a clean exit, else what went wrong."""
        self.send("quit")
        try:
            code = self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return "no exit after quit"
        return None if code == 0 else "exit code %d" % code


class Referee:
    """Stockfish used only for the rules: legal moves, FEN, checkers."""

    def __init__(self, stockfish):
        self.engine = Engine([stockfish], "referee")
        self.engine.send("uci")
        self.engine.wait_for("uciok", 10)

    def examine(self, moves, start="startpos"):
        """(legal moves, fen, in_check) after the given moves from the start
        command ("startpos" or "fen ..."); the referee lists castlings
        king-takes-rook when UCI_Chess960 is on."""
        e = self.engine
        e.send("position %s%s" % (start, " moves " + " ".join(moves) if moves else ""))
        e.send("go perft 1")
        lines, ok = e.collect_until("Nodes searched", 10)
        if not ok:
            raise RuntimeError("referee did not answer")
        legal = {l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes")}
        e.send("d")
        lines, ok = e.collect_until("Checkers:", 10)
        if not ok:
            raise RuntimeError("referee did not answer")
        fen = next(l[5:] for l in lines if l.startswith("Fen: "))
        checkers = next(l for l in lines if l.startswith("Checkers:"))[9:].strip()
        return legal, fen, bool(checkers)

    def close(self):
        self.engine.close()


def bare_material(fen):
    """True when neither side can mate: kings alone, or one minor piece."""
    placement = fen.split()[0]
    pieces = [c for c in placement if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


def play_game(index, args):
    """One game; returns a dict with the result from zentrik's view, and
    under "exit" how zentrik's process ended when that was not cleanly."""
    zentrik_white = index % 2 == 0
    referee = Referee(args.stockfish)
    zentrik = Engine([args.engine], "zentrik")
    opponent = Engine([args.stockfish], "stockfish")
    try:
        result = play_moves(index, args, zentrik_white, zentrik, opponent, referee)
    finally:
        exit_fault = zentrik.close()
        opponent.close()
        referee.close()
    # A fault that already ended the game is counted once, as that.
    if exit_fault is not None and "zentrik" not in result["reason"]:
        result["exit"] = exit_fault
    return result


def play_moves(index, args, zentrik_white, zentrik, opponent, referee):
    opening = OPENINGS[(index // 2) % len(OPENINGS)].split()
    result = {"game": index, "white": "zentrik" if zentrik_white else "stockfish", "moves": 0}
    for e in (zentrik, opponent):
        e.send("uci")
        if e.wait_for("uciok", 10) is None:
            return dict(result, score=0.0 if e is zentrik else 1.0,
                        reason="no handshake from " + e.name)
    zentrik.send("setoption name Hash value 64")
    zentrik.send("setoption name FEN_Export value Standard")
    for option in args.option:
        name, _, value = option.partition("=")
        zentrik.send("setoption name %s value %s" % (name, value))
    if args.skill is not None:
        opponent.send("setoption name Skill Level value %d" % args.skill)
    else:
        opponent.send("setoption name UCI_LimitStrength value true")
        opponent.send("setoption name UCI_Elo value %d" % args.elo)
    for e in (zentrik, opponent):
        e.send("ucinewgame")
        e.send("isready")
        if e.wait_for("readyok", 10) is None:
            return dict(result, score=0.0 if e is zentrik else 1.0, reason="no readyok from " + e.name)

    moves = list(opening)
    clock = [args.time * 1000.0, args.time * 1000.0]  # ms, white and black
    seen = {}
    while True:
        legal, fen, in_check = referee.examine(moves)
        fields = fen.split()
        side = 0 if fields[1] == "w" else 1
        key = " ".join(fields[:4])
        seen[key] = seen.get(key, 0) + 1
        if not legal:
            if in_check:
                winner_white = side == 1
                zentrik_won = winner_white == zentrik_white
                return dict(result, score=1.0 if zentrik_won else 0.0, reason="mate", moves=len(moves))
            return dict(result, score=0.5, reason="stalemate", moves=len(moves))
        if seen[key] >= 3:
            return dict(result, score=0.5, reason="repetition", moves=len(moves))
        if int(fields[4]) >= 100:
            return dict(result, score=0.5, reason="fifty moves", moves=len(moves))
        if bare_material(fen):
            return dict(result, score=0.5, reason="bare kings", moves=len(moves))

        mover = zentrik if (side == 0) == zentrik_white else opponent
        lost = 0.0 if mover is zentrik else 1.0  # zentrik's score if the mover loses
        mover.send("position startpos moves " + " ".join(moves))
        inc = args.inc * 1000.0
        mover.send("go wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], inc, inc))
        start = time.monotonic()
        line = mover.wait_for("bestmove", clock[side] / 1000.0 + 5.0)
        spent = (time.monotonic() - start) * 1000.0
        if line is None:
            why = "crash" if not mover.alive() else "hang"
            return dict(result, score=lost, reason="%s by %s" % (why, mover.name), moves=len(moves))
        clock[side] -= spent
        if clock[side] < 0:
            return dict(result, score=lost, reason="time forfeit by " + mover.name, moves=len(moves),
                        overstep=-clock[side])
        clock[side] += inc
        words = line.split()
        move = words[1] if len(words) > 1 else ""
        if move not in legal:
            return dict(result, score=lost, reason="illegal move %r by %s" % (move, mover.name),
                        moves=len(moves), fen=fen)
        moves.append(move)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--games", type=int, default=100)
    parser.add_argument("--parallel", type=int, default=6)
    parser.add_argument("--time", type=float, default=10.0, help="seconds per side")
    parser.add_argument("--inc", type=float, default=0.1, help="increment in seconds")
    parser.add_argument("--elo", type=int, default=1500, help="Stockfish UCI_Elo (1350 and up)")
    parser.add_argument("--skill", type=int, default=None, help="Stockfish Skill Level instead of Elo")
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "release", "zentrik"))
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                        help="a zentrik option set before every game (repeatable)")
    args = parser.parse_args()

    totals = {"win": 0, "draw": 0, "loss": 0}
    reasons = {}
    worst_overstep = 0.0
    exit_faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
        futures = [pool.submit(play_game, i, args) for i in range(args.games)]
        for done, f in enumerate(concurrent.futures.as_completed(futures), 1):
            r = f.result()
            outcome = {1.0: "win", 0.5: "draw", 0.0: "loss"}[r["score"]]
            totals[outcome] += 1
            reason = r["reason"].split(" '")[0] if "illegal" not in r["reason"] else r["reason"]
            reasons[reason] = reasons.get(reason, 0) + 1
            worst_overstep = max(worst_overstep, r.get("overstep", 0.0))
            exit_faults += "exit" in r
            print("game %3d (%d/%d): zentrik %s as %s, %s after %d plies%s%s" % (
                r["game"], done, args.games, outcome, "white" if r["white"] == "zentrik" else "black",
                r["reason"], r["moves"], (" at " + r["fen"]) if "fen" in r else "",
                ("; zentrik then: " + r["exit"]) if "exit" in r else ""), flush=True)

    n = sum(totals.values())
    points = totals["win"] + 0.5 * totals["draw"]
    print("\nzentrik vs stockfish (%s), %g+%g s: %d games" % (
        "skill %d" % args.skill if args.skill is not None else "Elo %d" % args.elo, args.time, args.inc, n))
    print("wins %d, draws %d, losses %d, score %.1f%%" % (
        totals["win"], totals["draw"], totals["loss"], 100.0 * points / max(n, 1)))
    for reason, count in sorted(reasons.items(), key=lambda kv: -kv[1]):
        print("  %-40s %d" % (reason, count))
    if exit_faults:
        print("  %-40s %d" % ("zentrik did not exit cleanly after quit", exit_faults))
    bad = sum(c for r, c in reasons.items() if "zentrik" in r) + exit_faults
    print("zentrik illegal moves, time forfeits, crashes and hangs: %d" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
