#!/usr/bin/env python3
"""Fits the win/draw/loss model that UCI_ShowWDL prints, from the data of
scripts/wdl_selfplay.py, with plain python3 (no packages).

The model, for a score s (centipawns, side to move) and the material m on
the board (pawns 1, minor pieces 3, rooks 5, queens 9, both sides; 78 at the
start), with x = m / 78:

    win  = 1 / (1 + exp(-(s - a) / b))
    loss = 1 / (1 + exp(-(-s - a) / b))
    draw = 1 - win - loss
    a = a0 + a1 x + a2 x^2,   b = b0 + b1 x + b2 x^2

fitted by maximum likelihood of the game results. Every fifth game (by its
number) is held out of the fit; the script prints the parameters (as the
C++ block of src/frontend/wdl_model.cpp) and, on the held-out games, the
predicted against the observed win, draw and loss rates per 50 cp bucket.

  scripts/wdl_fit.py wdl_data.txt
"""

import math
import sys

SCORE_STEP = 10  # scores are binned to this many centipawns
SCORE_LIMIT = 1500


def load(path):
    """(fit bins, held-out records): bins map (score, material) to
    [wins, draws, losses]."""
    bins, held = {}, []
    with open(path) as f:
        for line in f:
            game, _ply, score, material, result = (int(w) for w in line.split())
            score = max(-SCORE_LIMIT, min(SCORE_LIMIT, score))
            if game % 5 == 0:
                held.append((score, material, result, game))
                continue
            key = (round(score / SCORE_STEP) * SCORE_STEP, material)
            counts = bins.setdefault(key, [0, 0, 0])
            counts[1 - result] += 1
    return bins, held


def model(p, s, m):
    x = m / 78.0
    a = p[0] + p[1] * x + p[2] * x * x
    b = max(1.0, p[3] + p[4] * x + p[5] * x * x)
    w = 1.0 / (1.0 + math.exp(max(-700.0, min(700.0, -(s - a) / b))))
    l = 1.0 / (1.0 + math.exp(max(-700.0, min(700.0, -(-s - a) / b))))
    return w, max(1e-9, 1.0 - w - l), l


def neg_log_likelihood(p, bins):
    total = 0.0
    for (s, m), (nw, nd, nl) in bins.items():
        w, d, l = model(p, s, m)
        total -= nw * math.log(max(w, 1e-12)) + nd * math.log(d) + nl * math.log(max(l, 1e-12))
    return total


def fit(bins):
    """Adam on a central-difference gradient."""
    p = [100.0, 100.0, 0.0, 80.0, 0.0, 0.0]
    n = sum(sum(c) for c in bins.values())
    rate, beta1, beta2 = 2.0, 0.9, 0.999
    mom = [0.0] * len(p)
    vel = [0.0] * len(p)
    for step in range(1, 401):
        grad = []
        for i in range(len(p)):
            h = 1e-3 * max(1.0, abs(p[i]))
            up, down = list(p), list(p)
            up[i] += h
            down[i] -= h
            grad.append((neg_log_likelihood(up, bins) - neg_log_likelihood(down, bins)) / (2 * h) / n)
        for i in range(len(p)):
            mom[i] = beta1 * mom[i] + (1 - beta1) * grad[i]
            vel[i] = beta2 * vel[i] + (1 - beta2) * grad[i] ** 2
            mhat = mom[i] / (1 - beta1 ** step)
            vhat = vel[i] / (1 - beta2 ** step)
            p[i] -= rate * mhat / (math.sqrt(vhat) + 1e-9)
        if step % 100 == 0:
            print("step %d: mean -log L %.5f" % (step, neg_log_likelihood(p, bins) / n), file=sys.stderr)
    return p


def held_out_table(p, held):
    buckets = {}
    for s, m, r, _game in held:
        if abs(s) > 600:
            continue
        b = int(math.floor((s + 25) / 50.0)) * 50
        w, d, l = model(p, s, m)
        acc = buckets.setdefault(b, [0, 0.0, 0.0, 0.0, 0, 0, 0])
        acc[0] += 1
        acc[1] += w
        acc[2] += d
        acc[3] += l
        acc[4 + (1 - r)] += 1
    rows = ["| score (cp) | positions | predicted W / D / L (%) | observed W / D / L (%) |",
            "|---:|---:|---|---|"]
    for b in sorted(buckets):
        n, w, d, l, ow, od, ol = buckets[b]
        rows.append("| %+d | %d | %.1f / %.1f / %.1f | %.1f / %.1f / %.1f |" %
                    (b, n, 100 * w / n, 100 * d / n, 100 * l / n, 100.0 * ow / n, 100.0 * od / n, 100.0 * ol / n))
    return "\n".join(rows)


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        sys.exit(__doc__)
    try:
        bins, held = load(sys.argv[1])
    except OSError as e:
        sys.exit("wdl_fit.py: %s: %s" % (sys.argv[1], e.strerror))
    p = fit(bins)
    print("// a = a0 + a1 x + a2 x^2, b = b0 + b1 x + b2 x^2 (x = material / 78)")
    print("constexpr double WDL_A[3] = {%.3f, %.3f, %.3f};" % tuple(p[:3]))
    print("constexpr double WDL_B[3] = {%.3f, %.3f, %.3f};" % tuple(p[3:]))
    print()
    print("Held out: %d positions of %d games" % (len(held), len({h[3] for h in held})))
    print(held_out_table(p, held))


if __name__ == "__main__":
    main()
