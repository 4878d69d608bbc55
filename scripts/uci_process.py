"""The scripts' common toolbox: a UCI engine process over pipes, the
Stockfish referee that judges games, and the few helpers every driver needs
(where the shared data sits, option and list arguments, the Elo of a score).

Imported by answer_times.py, match.py, soak.py, solve.py, speed.py,
time_to_depth.py, wdl_selfplay.py and nnue_data.py, by tests/clients/python_chess_test.py
for the shared data, and by CMakeLists.txt, which asks shared_dir where the
shared data is; never run itself.
"""

import math
import os
import queue
import select
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
DEFAULT_ENGINE = os.path.join(PROJECT, "build", "release", "zentrik")
STOCKFISH = "/usr/games/stockfish"


class UciProcess:
    """One engine process. A reader thread queues every output line with the
    moment it arrived, so that a driver can wait with a time-out and measure
    answer times from the arrival rather than from when it got round to it.

    direct=True reads the pipe in the caller's own thread instead, a chunk
    at a time: no thread hand-over per line, for drivers that exchange many
    short searches and need no arrival times (nnue_data.py). Time-outs still
    hold; last_arrival is then the moment the line was read."""

    def __init__(self, command, name=None, stderr=subprocess.DEVNULL, direct=False):
        if isinstance(command, str):
            command = [command]
        self.name = name or os.path.basename(command[0])
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr,
                                     text=not direct, bufsize=-1 if direct else 1)
        self.last_arrival = None  # when the line last handed out arrived (time.monotonic)
        self.ended = False  # the output has ended: the process has gone
        self.direct = direct
        if direct:
            self.pending = []  # whole lines read but not yet handed out, in order
            self.partial = b""  # the start of a line still arriving
        else:
            self.lines = queue.Queue()
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((line.rstrip("\n"), time.monotonic()))
        self.lines.put((None, time.monotonic()))

    def _read_direct(self, timeout):
        """The next line from the pipe itself (see direct)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while not self.pending:
            wait = None if deadline is None else deadline - time.monotonic()
            if wait is not None and wait <= 0:
                return None
            if not select.select([fd], [], [], wait)[0]:
                return None
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                self.ended = True
                return None
            *whole, self.partial = (self.partial + chunk).split(b"\n")
            self.pending = [line.decode("utf-8", "replace").rstrip("\r") for line in whole]
            self.pending.reverse()
        self.last_arrival = time.monotonic()
        return self.pending.pop()

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def exit_code(self):
        """The exit status once the process has ended, else None."""
        return self.proc.poll()

    def send(self, text):
        """Writes one line; a process that has gone is left for the reader
        to report."""
        try:
            line = text + "\n"
            self.proc.stdin.write(line.encode() if self.direct else line)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError, ValueError):
            pass

    def next_line(self, timeout=None):
        """The next output line; None when the time-out passes (None waits
        for ever) or the output has ended (then self.ended is set)."""
        if self.ended:
            return None
        if self.direct:
            return self._read_direct(timeout)
        try:
            line, arrived = self.lines.get(timeout=timeout)
        except queue.Empty:
            return None
        self.last_arrival = arrived
        if line is None:
            self.ended = True
        return line

    def collect_until(self, done, timeout=None, on_line=None, poll=None):
        """Lines up to and including the first for which done(line) holds (a
        string: the first that begins with it). Returns (lines, finished);
        finished is False when the time-out passed or the output ended.
        on_line, when given, sees every line and, every `poll` seconds
        without one, None."""
        if isinstance(done, str):
            prefix = done
            done = lambda line: line.startswith(prefix)  # noqa: E731
        deadline = None if timeout is None else time.monotonic() + timeout
        got = []
        while True:
            wait = None if deadline is None else deadline - time.monotonic()
            if wait is not None and wait <= 0:
                return got, False
            if poll is not None:
                wait = poll if wait is None else min(wait, poll)
            line = self.next_line(wait)
            if line is None:
                if self.ended:
                    return got, False
                if on_line is not None and poll is not None:
                    on_line(None)
                continue
            got.append(line)
            if on_line is not None:
                on_line(line)
            if done(line):
                return got, True

    def wait_for(self, done, timeout=None):
        """The first line that begins with the prefix (or satisfies done), or
        None on time-out or when the process has gone."""
        lines, finished = self.collect_until(done, timeout)
        return lines[-1] if finished else None

    def handshake(self, timeout=10):
        """uci, then uciok; False when it did not come."""
        self.send("uci")
        return self.wait_for("uciok", timeout) is not None

    def ready(self, timeout=10):
        """isready, then readyok; False when it did not come."""
        self.send("isready")
        return self.wait_for(lambda line: line == "readyok", timeout) is not None

    def set_option(self, name, value=None):
        self.send("setoption name %s%s" % (name, "" if value is None else " value %s" % value))

    def close(self, timeout=2.0, quit=True):
        """Ends the process with "quit" (or, quit=False, by closing its
        input); a process still there after the time-out is killed. Returns
        None after a clean exit, else what went wrong."""
        if quit:
            self.send("quit")
        try:
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return "no exit after quit" if quit else "no exit after its input ended"
        return None if code == 0 else "exit code %d" % code


class Referee:
    """Stockfish used only for the rules: the legal moves of a position ("go
    perft 1"), its FEN and whether the side to move is in check ("d")."""

    def __init__(self, stockfish=STOCKFISH):
        self.engine = UciProcess([stockfish], "referee")
        if not self.engine.handshake():
            raise RuntimeError("the referee gave no uciok")

    def set_chess960(self, on):
        """Under UCI_Chess960 the referee lists castlings king-takes-rook."""
        self.engine.set_option("UCI_Chess960", "true" if on else "false")

    def examine(self, moves, start="startpos"):
        """(legal moves, fen, in_check) after the moves from the start
        command ("startpos" or "fen ...")."""
        e = self.engine
        e.send("position %s%s" % (start, " moves " + " ".join(moves) if moves else ""))
        e.send("go perft 1")
        lines, ok = e.collect_until("Nodes searched", 10)
        if not ok:
            raise RuntimeError("referee did not answer")
        legal = {line.split(":")[0] for line in lines if ":" in line and not line.startswith("Nodes")}
        e.send("d")
        lines, ok = e.collect_until("Checkers:", 10)
        if not ok:
            raise RuntimeError("referee did not answer")
        fen = next(line[5:] for line in lines if line.startswith("Fen: "))
        checkers = next(line for line in lines if line.startswith("Checkers:"))[9:].strip()
        return legal, fen, bool(checkers)

    def judge(self, moves, start="startpos", seen=None):
        """The position after the moves, judged by the rules of a game's end:
        a Judgement. `seen` counts the positions of the game so far (this one
        is added); without it only mate and stalemate end the game."""
        legal, fen, in_check = self.examine(moves, start)
        fields = fen.split()
        white_to_move = fields[1] == "w"
        end = None
        if not legal:
            end = "mate" if in_check else "stalemate"
        elif seen is not None:
            key = " ".join(fields[:4])  # placement, side, castling, en passant
            seen[key] = seen.get(key, 0) + 1
            if seen[key] >= 3:
                end = "repetition"
            elif int(fields[4]) >= 100:
                end = "fifty moves"
            elif bare_material(fen):
                end = "bare kings"
        return Judgement(legal, fen, 0 if white_to_move else 1, end)

    def close(self):
        self.engine.close()


class Judgement:
    """One position of a game as the referee judged it: its legal moves,
    its FEN, the side to move (0 white, 1 black) and how the game ends there
    ("mate": the side to move has lost; "stalemate", "repetition", "fifty
    moves", "bare kings": a draw), None while it goes on."""

    def __init__(self, legal, fen, side, end):
        self.legal = legal
        self.fen = fen
        self.side = side
        self.end = end


def bare_material(fen):
    """True when neither side can mate: kings alone, or one minor piece."""
    placement = fen.split()[0]
    pieces = [c for c in placement if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


def shared_dir(given=None):
    """The folder of data shared beside the project (perft suites, tactics
    suites, the python-chess copy): `given` when set, else $ZENTRIK_SHARED,
    else the first folder named `shared` beside the checkout or beside one of
    its parents. None when there is none."""
    if given:
        return os.path.abspath(given)
    if os.environ.get("ZENTRIK_SHARED"):
        return os.path.abspath(os.environ["ZENTRIK_SHARED"])
    here = PROJECT
    while True:
        parent = os.path.dirname(here)
        candidate = os.path.join(parent, "shared")
        if os.path.isdir(candidate) and candidate != PROJECT:
            return candidate
        if parent == here:
            return None
        here = parent


def import_python_chess(clients_dir):
    """Makes the python-chess copy in clients_dir/python-chess importable;
    False when it is not there."""
    library = os.path.join(clients_dir, "python-chess")
    if not os.path.isdir(os.path.join(library, "chess")):
        return False
    if library not in sys.path:
        sys.path.insert(0, library)
    return True


def find_program(name, fallback_dirs=("/usr/games",)):
    """A program from PATH or the given folders; None when absent."""
    path = shutil.which(name)
    for folder in fallback_dirs:
        path = path or shutil.which(name, path=folder)
    return path


def last_score(lines):
    """The cp score of the last info line with one; None for a mate or none."""
    for line in reversed(lines):
        words = line.split()
        if words[:1] == ["info"] and "score" in words:
            i = words.index("score")
            if words[i + 1] == "cp":
                return int(words[i + 2])
            return None
    return None


def option_pairs(items):
    """NAME=VALUE arguments as (name, value) pairs (names may hold blanks)."""
    pairs = []
    for item in items or []:
        name, sep, value = item.partition("=")
        if not sep or not name.strip():
            raise ValueError("option %r is not NAME=VALUE" % item)
        pairs.append((name.strip(), value.strip()))
    return pairs


def int_list(text):
    """ "1,2,4,8", "2-8" or a mix ("1,4-6") as a list of integers."""
    values = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        low, sep, high = part.partition("-")
        if sep:
            values.extend(range(int(low), int(high) + 1))
        else:
            values.append(int(part))
    if not values:
        raise ValueError("no numbers in %r" % text)
    return values


def elo_of_score(score):
    """The Elo difference that a score fraction (strictly between 0 and 1)
    stands for."""
    return -400.0 * math.log10(1.0 / score - 1.0)


def elo_difference(wins, draws, losses):
    """(Elo difference, its 95% error) of a result, the error from the
    spread of the game scores. (None, None) when no game was played; a score
    of 0 or 100% gives (-inf or +inf, None). The interval's ends are kept
    inside (0, 1) by half a game."""
    n = wins + draws + losses
    if n == 0:
        return None, None
    score = (wins + 0.5 * draws) / n
    if score in (0.0, 1.0):
        return (math.inf if wins else -math.inf), None
    variance = (wins * (1.0 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    margin = 1.96 * math.sqrt(variance / n)

    def clamp(p):
        return min(max(p, 0.5 / n), 1.0 - 0.5 / n)

    low = elo_of_score(clamp(score - margin))
    high = elo_of_score(clamp(score + margin))
    return elo_of_score(score) + 0.0, (high - low) / 2.0  # + 0.0: no -0
