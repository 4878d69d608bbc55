#!/usr/bin/env bash
# The whole road from nothing to a network, in one command: builds the engine,
# plays the self-play games (scripts/nnue_data.py), trains and quantises the
# network (scripts/nnue_train.py), checks that the engine loads it, and plays it
# against the design's evaluation at a short time control (scripts/match.py),
# then prints the figures of every step.
#
#   bash scripts/nnue_pipeline.sh                 # two generations, the shipped network's road (docs/TRAINING.md)
#   bash scripts/nnue_pipeline.sh --generations 3 # one more: games scored by the second network
#   bash scripts/nnue_pipeline.sh --toy           # the same road in about a minute (CI)
#   bash scripts/nnue_pipeline.sh --from builtin --minutes 95 --seed 27
#                                                 # one round on from a network (below)
#
# The first generation's games are the design's (--nodes a move); every later
# one's are scored by the network before it (--later-nodes a move), and each
# network trains on all generations' data so far.
#
# Generation N's games use the seed --seed + N - 1 (default 1): the same seed
# plays the same openings and random plies again, so a run meant to add to
# data already made takes seeds of its own.
#
# --from NET (a network file, or "builtin" for the one nets/default.txt names)
# goes on from that network instead of from zero, as the later networks were
# made: one generation of games scored by NET, a short training that starts
# from NET's weights on those games alone (--init; learning rate 0.0001, two
# epochs, lambda 0.8, whole games held out), and a match of the new network
# against NET (300 games at 2 s + 0.02 s) instead of against the design.
#
# Everything goes into --work (default build/nnue-run): data/gen<N>/, the
# training logs, the networks, the match output, summary.txt. The network is
# not installed: copy it to nets/ and name it in nets/default.txt to ship it.
set -euo pipefail
cd "$(dirname "$0")/.."

work=build/nnue-run
workers=$(nproc 2>/dev/null || echo 2)
minutes=40
nodes=9000
later_nodes=5000
epochs=""  # defaults below: 10 from zero, 2 for a round
generations=2
match_games="" match_time="" match_inc=""  # likewise
seed=1
toy=0
data_games=0
from=""
held_out=games
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work=$2; shift ;;
    --workers) workers=$2; shift ;;
    --minutes) minutes=$2; shift ;;
    --nodes) nodes=$2; shift ;;
    --later-nodes) later_nodes=$2; shift ;;
    --epochs) epochs=$2; shift ;;
    --seed) seed=$2; shift ;;
    --generations) generations=$2; shift ;;
    --match-games) match_games=$2; shift ;;
    --match-time) match_time=$2; shift ;;
    --match-inc) match_inc=$2; shift ;;
    --from) from=$2; shift ;;
    --toy) toy=1 ;;
    *) echo "unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$from" ]; then
  [ "$from" = builtin ] && from=nets/$(tr -d '[:space:]' <nets/default.txt)
  [ -f "$from" ] || { echo "--from $from: no such network file" >&2; exit 2; }
  from=$(realpath "$from")
  generations=1
  : "${epochs:=2}" "${match_games:=300}" "${match_time:=2}" "${match_inc:=0.02}"
fi
: "${epochs:=10}" "${match_games:=200}" "${match_time:=5}" "${match_inc:=0.05}"
if [ "$toy" = 1 ]; then
  # A few thousand positions, one short epoch, two games: every step runs.
  minutes=0 data_games=60 nodes=1500 later_nodes=1500 epochs=1 match_games=2 match_time=1
  match_inc=0.01
  workers=$(( workers < 4 ? workers : 4 ))
  held_out=positions  # too few records for whole games to be held out
fi
train_args=()
[ -n "$from" ] && train_args=(--init "$from" --lr 0.0001 --lambda 0.8 --held-out "$held_out")

python=/usr/bin/python3
"$python" -c 'import torch, numpy' 2>/dev/null || {
  echo "PyTorch missing: apt-get install -y python3-torch libopenblas0-pthread" >&2; exit 1; }
command -v stockfish >/dev/null || [ -x /usr/games/stockfish ] || {
  echo "the match's referee is Debian's stockfish: apt-get install -y stockfish" >&2; exit 1; }

mkdir -p "$work"
summary=$work/summary.txt
: >"$summary"
note() { echo "$*" | tee -a "$summary"; }
seconds() { date +%s; }
t_all=$(seconds)

cmake --preset release >/dev/null
cmake --build --preset release --target zentrik -j "$workers" >/dev/null
engine=$PWD/build/release/zentrik
note "engine: $("$engine" --version)"

data_args=(--workers "$workers")
if [ "$data_games" -gt 0 ]; then data_args+=(--games "$data_games"); else data_args+=(--minutes "$minutes"); fi
net=$from
folders=()
for gen in $(seq 1 "$generations"); do
  folder=$work/data/gen$gen
  rm -rf "$folder"
  options=(--nodes "$nodes")
  if [ -n "$net" ]; then
    options=(--nodes "$later_nodes" --option "Use NNUE=true" --option "EvalFile=$net")
  fi
  t=$(seconds)
  "$python" scripts/nnue_data.py --engine "$engine" --out "$folder" --seed "$(( seed + gen - 1 ))" \
    "${data_args[@]}" "${options[@]}" 2>&1 | tr '\r' '\n' | tail -n 1 | tee "$work/data-gen$gen.txt"
  note "generation $gen data: $(tail -n 1 "$work/data-gen$gen.txt"), $(( $(seconds) - t )) s" \
    "$( [ -n "$net" ] && echo "(scored with $(basename "$net"))")"
  folders+=("$folder")
  t=$(seconds)
  log=$work/train-gen$gen.log
  : >"$log"
  if [ -n "$from" ]; then folders=("$folder"); fi  # a round trains on its own games only
  net=$("$python" scripts/nnue_train.py "${folders[@]}" --epochs "$epochs" --out "$work" \
    --threads "$workers" --log "$log" "${train_args[@]}")
  note "generation $gen network: $(basename "$net"), $(stat -c %s "$net") bytes, trained in $(( $(seconds) - t )) s"
  sed 's/^/  /' "$log" | tee -a "$summary"
done

# The engine must load what came out, and search with it.
check=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name Use NNUE value true\nisready\ngo nodes 20000\n' "$net" |
  "$engine" | grep -E '^(info string|bestmove)' || true)
if grep -q '^info string ERROR' <<<"$check" || ! grep -q '^bestmove' <<<"$check"; then
  echo "the engine did not load $net:" >&2; echo "$check" >&2; exit 1
fi
note "loaded by the engine: $(grep -m1 '^info string' <<<"$check" || echo 'no message')"

t=$(seconds)
match_log=$work/match.txt
parallel=$(( workers / 2 > 0 ? workers / 2 : 1 ))
against=(--opponent zentrik)
opponent="the design's evaluation"
if [ -n "$from" ]; then
  against+=(--opponent-option "Use NNUE=true" --opponent-option "EvalFile=$from")
  opponent=$(basename "$from")
fi
python3 scripts/match.py --engine "$engine" "${against[@]}" --games "$match_games" \
  --parallel "$parallel" --time "$match_time" --inc "$match_inc" --threads 1 --opponent-threads 1 \
  --option "Use NNUE=true" --option "EvalFile=$net" --record "$work/match_games.jsonl" \
  --openings "$(python3 -c 'import sys; sys.path.insert(0, "scripts"); from uci_process import shared_dir; print(shared_dir())')/openings/balanced_8ply.epd" \
  >"$match_log" || { echo "the match failed: $match_log" >&2; tail -n 20 "$match_log" >&2; exit 1; }
note "match, network against $opponent, $match_time+$match_inc s, $(( $(seconds) - t )) s:"
grep -E '^(wins|Elo)' "$match_log" | sed 's/^/  /' | tee -a "$summary"
note "network: $net"
note "the match's games, one JSON line each: $work/match_games.jsonl"
note "$( [ -n "$from" ] && echo "the round" || echo "from zero"): $(( $(seconds) - t_all )) s on $workers workers"
