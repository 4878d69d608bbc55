#!/usr/bin/env python3
"""A UCI engine on a fraction of the clock it is given: a time-odds opponent.

    scripts/time_odds.py DIVISOR ENGINE [ARGS...]

Starts ENGINE and passes every line through both ways, except that on a
`go` line the clock values (wtime, btime, winc, binc, movetime) are divided
by DIVISOR. Played by scripts/match.py against the same engine on the full
clock, it measures what DIVISOR times the thinking time is worth, the yard
stick for what several search threads gain. The match keeps the real clock,
so the wrapped engine always has time to spare.
"""
import subprocess
import sys
import threading

CLOCK_WORDS = {"wtime", "btime", "winc", "binc", "movetime"}


def scaled_go(line, divisor):
    words = line.split()
    for i in range(1, len(words) - 1):
        if words[i] in CLOCK_WORDS:
            try:
                words[i + 1] = str(max(1, int(int(words[i + 1]) / divisor)))
            except ValueError:
                pass
    return " ".join(words) + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    divisor = float(sys.argv[1])
    engine = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)

    def copy_output():
        for line in engine.stdout:
            sys.stdout.write(line)
            sys.stdout.flush()

    reader = threading.Thread(target=copy_output, daemon=True)
    reader.start()
    for line in sys.stdin:
        if line.split()[:1] == ["go"]:
            line = scaled_go(line, divisor)
        engine.stdin.write(line)
        engine.stdin.flush()
    engine.stdin.close()
    engine.wait()
    reader.join(timeout=5)


if __name__ == "__main__":
    main()
