#!/usr/bin/env python3
"""Finds the line multipliers: for every square and line, a 64-bit constant m
such that ((E * m) mod 2^64) >> 58 differs for every subset E of the line
mask. Prints the C++ table. The a1 entries are fixed to known-good values."""
import random

STEPS = [1, 8, 7, 9]
M64 = (1 << 64) - 1

def line_mask(sq, line):
    f, r = sq % 8, sq // 8
    dirs = {0: [(1, 0), (-1, 0)], 1: [(0, 1), (0, -1)], 2: [(-1, 1), (1, -1)], 3: [(1, 1), (-1, -1)]}[line]
    mask = 0
    for df, dr in dirs:
        ray = []
        ff, rr = f + df, r + dr
        while 0 <= ff < 8 and 0 <= rr < 8:
            ray.append(ff + 8 * rr)
            ff += df; rr += dr
        for s in ray[:-1]:  # drop the edge square
            mask |= 1 << s
    return mask

def subsets(mask):
    e = 0
    while True:
        yield e
        e = (e - mask) & mask
        if e == 0:
            break

def works(mask, m):
    seen = set()
    for e in subsets(mask):
        i = ((e * m) & M64) >> 58
        if i in seen:
            return False
        seen.add(i)
    return True

FIXED = {(0, 0): 0xca073afa0c6bc402, (0, 1): 0x2f8c80c02190e818,
         (0, 2): 0xc70d190306550577, (0, 3): 0xdc10a006058a05b3}
rng = random.Random(20261223)
rows = []
for sq in range(64):
    row = []
    for line in range(4):
        mask = line_mask(sq, line)
        if (sq, line) in FIXED:
            m = FIXED[(sq, line)]
            assert works(mask, m), (sq, line)
        else:
            while True:
                m = rng.getrandbits(64) & rng.getrandbits(64) & rng.getrandbits(64)
                if works(mask, m):
                    break
        row.append(m)
    rows.append(row)
print("const Bitboard line_multiplier[64][4] = {")
for sq, row in enumerate(rows):
    print("    {" + ", ".join("0x%016xull" % m for m in row) + "},  // " + "abcdefgh"[sq % 8] + str(sq // 8 + 1))
print("};")
