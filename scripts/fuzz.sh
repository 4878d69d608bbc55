#!/usr/bin/env bash
# Runs a fuzz target for a number of seconds and prints what it did:
#   scripts/fuzz.sh TARGET SECONDS     (TARGET: fen, move_text, uci, suite or all)
# Builds the targets first (clang with libFuzzer, into build-fuzz). New
# inputs go to build-fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET;
# crashing inputs to build-fuzz/crashes/TARGET. Exits 1 when any target
# found a crash, a leak, a time-out or a failed check.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 fen|move_text|uci|suite|all SECONDS" >&2
  exit 2
fi
targets=("$1")
[ "$1" = all ] && targets=(fen move_text uci suite)
seconds=$2
build=${ZENTRIK_FUZZ_BUILD:-build-fuzz}
jobs=${ZENTRIK_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 2
cmake --build "$build" -j "$jobs" >/dev/null || { cmake --build "$build"; exit 2; }

status=0
passed=0
failed=0
printf '%-10s %10s %8s %8s %8s  %s\n' target executions cov ft corpus result
for t in "${targets[@]}"; do
  name=fuzz_$t
  if [ ! -x "$build/$name" ]; then
    echo "unknown target: $t" >&2
    exit 2
  fi
  corpus=$build/corpus/$t
  crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  log=$build/$name.log
  # A session target's input runs some ms (each "go" searches at most
  # 1000 nodes): ten seconds is a hang even on a loaded machine.
  "$build/$name" "$corpus" "fuzz/corpus/$name" -dict=fuzz/uci.dict \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  files=$(ls "$corpus" | wc -l)
  result=ok
  if [ $rc -ne 0 ]; then
    result="FOUND (exit $rc): $(ls -t "$crashes" | head -1), see $log"
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  printf '%-10s %10s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$files" "$result"
done
echo "fuzz: $passed passed, $failed failed"
exit $status
