#!/bin/bash
# Compares the fixed-depth output of two zentrik builds, times and rates
# masked: every line must be the same.
#   scripts/compare_fixed_depth.sh OLD_ENGINE NEW_ENGINE
set -u
old=$1
new=$2
positions=(
  "startpos"
  "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "fen r2q1rk1/pb1nbppp/1p2pn2/2ppN3/2PP4/1PN1P1P1/PB3PBP/R2Q1RK1 w - - 0 1"
  "fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"
  "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
)
# The search's lines: "readyok" is answered at once while a search runs, so
# where it falls among them is a matter of timing.
keep() { grep -v '^option\|^uciok\|^readyok' | sed -E 's/ time [0-9]+ / time T /; s/ nps [0-9]+ / nps N /'; }
status=0
for p in "${positions[@]}"; do
  for options in "" "setoption name MultiPV value 3\n"; do
    input="uci\nsetoption name FEN_Export value Arena\n${options}position $p\ngo depth 7\nisready\n"
    if ! diff <(printf "$input" | "$old" | keep) <(printf "$input" | "$new" | keep) >/dev/null; then
      echo "DIFFERENT: $p ${options:+(MultiPV 3)}"
      status=1
    else
      echo "same: $p ${options:+(MultiPV 3)} ($(printf "$input" | "$new" | grep -c .) lines)"
    fi
  done
done
exit $status
