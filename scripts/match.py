#!/usr/bin/env python3
"""Plays zentrik against an opponent at a short time control: a weakened
Stockfish (the default), zentrik itself (the same binary or another build)
or any UCI engine, each side with its own options.

Every game runs on a real clock (time plus increment per move); each
engine's thinking time is measured from the "go" line to the arrival of its
"bestmove". A third Stockfish process referees: it lists the legal moves of
every position ("go perft 1"), so an illegal move is caught, and its "d"
command gives the FEN and the checkers, from which the script decides mate,
stalemate, the fifty-move rule, threefold repetition and bare kings.

Counts: zentrik's wins, draws and losses, the score and the Elo difference
with its 95% error, and how games ended (illegal moves, time forfeits,
crashes or hangs on either side). After each game zentrik (and an opponent
that is zentrik too) must leave on "quit" with exit code 0 within two
seconds.

Exit code 0 when zentrik played every game through; 1 when it crashed,
hung, lost on time, played an illegal move or did not exit cleanly in any
game (an opponent that is zentrik too is held to the same).

  scripts/match.py [--games 100] [--parallel 6] [--time 10] [--inc 0.1]
                   [--elo 1500 | --skill 5] [--engine build/release/zentrik]
                   [--option NAME=VALUE ...] [--threads N]
                   [--opponent stockfish|zentrik|PATH] [--opponent-option NAME=VALUE ...]
                   [--opponent-threads N] [--openings FILE.epd]

  scripts/match.py --opponent zentrik --threads 4 --opponent-threads 1 --parallel 2
  scripts/match.py --option UCI_LimitStrength=true --option UCI_Elo=1700 --elo 1700

--elo and --skill limit the opponent (UCI_LimitStrength and UCI_Elo, or
Skill Level); against Stockfish without either it plays at Elo 1500. Our
engine starts every game from Hash 64 and FEN_Export Standard, then the
--option values; an opponent that is zentrik gets the same start.

Needs python3 and Debian's stockfish (apt-get install -y stockfish).
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import DEFAULT_ENGINE, STOCKFISH, Referee, UciProcess, elo_difference, option_pairs  # noqa: E402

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


class Side:
    """One player: its command line (a list), its label in the report, the
    options it gets before the first game, and whether it is our engine (its
    faults then count in the exit status)."""

    def __init__(self, command, label, base, options, ours):
        self.command = command
        self.label = label
        self.options = base + options
        self.chosen = options  # the options the arguments asked for, as the report shows them
        self.ours = ours

    def describe(self):
        shown = ", ".join("%s %s" % kv for kv in self.chosen)
        return self.label + (" (%s)" % shown if shown else "")


def sides(args):
    """Our engine and the opponent as the arguments describe them."""
    base = [("Hash", "64"), ("FEN_Export", "Standard")]  # what every game of ours starts from
    ours = option_pairs(args.option)
    if args.threads is not None:
        ours.append(("Threads", str(args.threads)))
    theirs = []
    if args.opponent == "stockfish":
        command, label, is_ours = [args.stockfish], "stockfish", False
        if args.skill is None and args.elo is None:
            args.elo = 1500
    elif args.opponent == "zentrik":
        command, label, is_ours = [args.engine], "zentrik'", True
    else:
        # A path, or a command with its arguments (a wrapper such as
        # scripts/time_odds.py in front of an engine).
        command = shlex.split(args.opponent)
        label = " ".join(os.path.basename(w) for w in command)
        is_ours = any(os.path.basename(w).startswith("zentrik") for w in command)
        if is_ours:
            label += "'"
    if args.skill is not None:
        theirs.append(("Skill Level", str(args.skill)))
    elif args.elo is not None:
        theirs += [("UCI_LimitStrength", "true"), ("UCI_Elo", str(args.elo))]
    theirs += option_pairs(args.opponent_option)
    if args.opponent_threads is not None:
        theirs.append(("Threads", str(args.opponent_threads)))
    return (Side([args.engine], "zentrik", base, ours, True),
            Side(command, label, base if is_ours else [], theirs, is_ours))


def play_game(index, args, ours, theirs):
    """One game; returns a dict with the result from our engine's view, and
    under "exit" how a process of ours ended when that was not cleanly."""
    zentrik_white = index % 2 == 0
    referee = Referee(args.stockfish)
    zentrik = UciProcess(ours.command, ours.label)
    opponent = UciProcess(theirs.command, theirs.label)
    try:
        result = play_moves(index, args, zentrik_white, (zentrik, ours), (opponent, theirs), referee)
    finally:
        exits = [(e, e.close()) for e, side in ((zentrik, ours), (opponent, theirs)) if side.ours]
        if not theirs.ours:
            opponent.close()
        referee.close()
    # A fault that already ended the game is counted once, as that.
    for e, fault in exits:
        if fault is not None and result.get("faulty") is not e:
            result["exit"] = result.get("exit", []) + ["%s: %s" % (e.name, fault)]
    result.pop("faulty", None)
    return result


def load_openings(path):
    """The start positions of an EPD or FEN file, as the "position" command's
    start ("fen ..."), in the file's order."""
    starts = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4:
                starts.append("fen " + " ".join(fields[:4]) + " 0 1")
    if not starts:
        raise ValueError("no positions in " + path)
    return starts


def play_moves(index, args, zentrik_white, ours, theirs, referee):
    # Each opening twice, our engine white in the first game.
    if args.starts:
        origin, opening = args.starts[(index // 2) % len(args.starts)], []
    else:
        origin, opening = "startpos", OPENINGS[(index // 2) % len(OPENINGS)].split()
    zentrik, opponent = ours[0], theirs[0]
    result = {"game": index, "white": "zentrik" if zentrik_white else theirs[1].label, "moves": 0}

    def lost_by(e, reason, **more):
        """The game ends with a fault of e; from our view that is a loss when
        e is ours."""
        return dict(result, score=0.0 if e is zentrik else 1.0, reason=reason, faulty=e,
                    fault_side="ours" if e is zentrik else "opponent", **more)

    for e, _ in (ours, theirs):
        if not e.handshake():
            return lost_by(e, "no handshake from " + e.name)
    for e, side in (ours, theirs):
        for name, value in side.options:
            e.set_option(name, value)
    for e, _ in (ours, theirs):
        e.send("ucinewgame")
        if not e.ready():
            return lost_by(e, "no readyok from " + e.name)

    moves = list(opening)
    result["start"], result["line"] = origin, moves  # the list grows with the game
    result["ms"] = spent_ms = []  # the thinking time of each move after the opening's
    clock = [args.time * 1000.0, args.time * 1000.0]  # ms, white and black
    seen = {}
    while True:
        position = referee.judge(moves, start=origin, seen=seen)
        legal, fen, side = position.legal, position.fen, position.side
        if position.end == "mate":
            zentrik_won = (side == 1) == zentrik_white  # the side to move is mated
            return dict(result, score=1.0 if zentrik_won else 0.0, reason="mate", moves=len(moves))
        if position.end is not None:
            return dict(result, score=0.5, reason=position.end, moves=len(moves))

        mover = zentrik if (side == 0) == zentrik_white else opponent
        mover.send("position %s%s" % (origin, " moves " + " ".join(moves) if moves else ""))
        inc = args.inc * 1000.0
        mover.send("go wtime %d btime %d winc %d binc %d" % (clock[0], clock[1], inc, inc))
        start = time.monotonic()
        line = mover.wait_for("bestmove", clock[side] / 1000.0 + 5.0)
        if line is None:
            why = "crash" if not mover.alive() else "hang"
            return lost_by(mover, "%s by %s" % (why, mover.name), moves=len(moves))
        spent = (mover.last_arrival - start) * 1000.0
        clock[side] -= spent
        if clock[side] < 0:
            return lost_by(mover, "time forfeit by " + mover.name, moves=len(moves), overstep=-clock[side])
        clock[side] += inc
        words = line.split()
        move = words[1] if len(words) > 1 else ""
        if move not in legal:
            return lost_by(mover, "illegal move %r by %s" % (move, mover.name), moves=len(moves), fen=fen)
        moves.append(move)
        spent_ms.append(round(spent))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--games", type=int, default=100)
    parser.add_argument("--parallel", type=int, default=6)
    parser.add_argument("--time", type=float, default=10.0, help="seconds per side")
    parser.add_argument("--inc", type=float, default=0.1, help="increment in seconds")
    parser.add_argument("--elo", type=int, default=None,
                        help="the opponent limited to this UCI_Elo (Stockfish: 1350 and up; 1500 when neither "
                             "--elo nor --skill is given)")
    parser.add_argument("--skill", type=int, default=None, help="the opponent's Skill Level instead of Elo")
    parser.add_argument("--engine", default=DEFAULT_ENGINE, help="our engine")
    parser.add_argument("--stockfish", default=STOCKFISH, help="the Stockfish of the referee and the opponent")
    parser.add_argument("--opponent", default="stockfish",
                        help="stockfish, zentrik (the --engine binary again), or the path of a UCI engine "
                             "or a command line that starts one")
    parser.add_argument("--option", action="append", metavar="NAME=VALUE",
                        help="a setoption for our engine (repeatable)")
    parser.add_argument("--opponent-option", action="append", metavar="NAME=VALUE",
                        help="a setoption for the opponent (repeatable)")
    parser.add_argument("--threads", type=int, default=None, help="setoption Threads for our engine")
    parser.add_argument("--opponent-threads", type=int, default=None, help="setoption Threads for the opponent")
    parser.add_argument("--openings", default=None,
                        help="an EPD or FEN file (e.g. shared/openings/balanced_8ply.epd): each game pair "
                             "starts from its next position instead of the built-in openings")
    parser.add_argument("--record", default=None, metavar="FILE",
                        help="write every game to FILE as one JSON line: its start, its moves and their times, "
                             "who was white, zentrik's score and how it ended")
    args = parser.parse_args()
    try:
        args.starts = load_openings(args.openings) if args.openings else None
        ours, theirs = sides(args)
    except ValueError as e:
        parser.error(str(e))

    totals = {"win": 0, "draw": 0, "loss": 0}
    reasons = {}
    faults = {"ours": 0, "opponent": 0}
    worst_overstep = 0.0
    exit_faults = 0
    try:
        record = open(args.record, "w") if args.record else None
    except OSError as e:
        parser.error("--record: %s" % e)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.parallel) as pool:
        futures = [pool.submit(play_game, i, args, ours, theirs) for i in range(args.games)]
        for done, f in enumerate(concurrent.futures.as_completed(futures), 1):
            r = f.result()
            outcome = {1.0: "win", 0.5: "draw", 0.0: "loss"}[r["score"]]
            totals[outcome] += 1
            reason = r["reason"].split(" '")[0] if "illegal" not in r["reason"] else r["reason"]
            reasons[reason] = reasons.get(reason, 0) + 1
            if "fault_side" in r:
                faults[r["fault_side"]] += 1
            worst_overstep = max(worst_overstep, r.get("overstep", 0.0))
            exit_faults += len(r.get("exit", []))
            if record:
                record.write(json.dumps({k: r[k] for k in ("game", "white", "start", "line", "ms", "score", "reason")
                                         if k in r}) + "\n")
                record.flush()
            print("game %3d (%d/%d): zentrik %s as %s, %s after %d plies%s%s" % (
                r["game"], done, args.games, outcome, "white" if r["white"] == "zentrik" else "black",
                r["reason"], r["moves"], (" at " + r["fen"]) if "fen" in r else "",
                ("; then " + ", ".join(r["exit"])) if "exit" in r else ""), flush=True)

    if record:
        record.close()
    n = sum(totals.values())
    points = totals["win"] + 0.5 * totals["draw"]
    print("\n%s vs %s, %g+%g s: %d games" % (ours.describe(), theirs.describe(), args.time, args.inc, n))
    print("wins %d, draws %d, losses %d, score %.1f%%" % (
        totals["win"], totals["draw"], totals["loss"], 100.0 * points / max(n, 1)))
    elo, error = elo_difference(totals["win"], totals["draw"], totals["loss"])
    if error is not None:
        print("Elo difference %+.0f +- %.0f (95%%)" % (elo, error))
    elif elo is not None:
        print("Elo difference %sinfinite (no game %s)" % ("+" if elo > 0 else "-", "lost" if elo > 0 else "won"))
    for reason, count in sorted(reasons.items(), key=lambda kv: -kv[1]):
        print("  %-40s %d" % (reason, count))
    if exit_faults:
        print("  %-40s %d" % ("no clean exit after quit", exit_faults))
    bad = faults["ours"] + exit_faults
    print("zentrik illegal moves, time forfeits, crashes and hangs: %d" % faults["ours"])
    if theirs.ours:
        print("%s illegal moves, time forfeits, crashes and hangs: %d" % (theirs.label, faults["opponent"]))
        bad += faults["opponent"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
