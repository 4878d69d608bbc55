#!/usr/bin/env bash
# A long fuzzing campaign: several targets at once, each in libFuzzer's fork
# mode, collecting every finding instead of stopping at the first.
#   scripts/fuzz_campaign.sh SECONDS TARGET[:WORKERS] ...
#   e.g. scripts/fuzz_campaign.sh 3600 fen:2 move_text:2 uci:1
# TARGET is fen, move_text, uci or suite; WORKERS (default 1) is the -fork
# count, so the campaign keeps the sum of the WORKERS busy for SECONDS.
# Each target grows build-fuzz/campaign/corpus/TARGET from fuzz/corpus/fuzz_TARGET
# and saves findings to build-fuzz/campaign/crashes/TARGET. At the end the
# new inputs that add coverage are merged into fuzz/corpus/fuzz_TARGET
# (libFuzzer's -merge=1: what is there stays, only new features are added),
# ready to be committed so that later runs start from everything found.
# Set ZENTRIK_FUZZ_NO_MERGE=1 to leave fuzz/corpus alone.
# The summary (build-fuzz/campaign/summary.txt, appended to by every
# campaign) gives per target: executions, coverage, corpus size, finding
# files and distinct findings, each distinct one with its smallest input.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 SECONDS fen|move_text|uci|suite[:WORKERS] ..." >&2
  exit 2
fi
seconds=$1
shift
build=${ZENTRIK_FUZZ_BUILD:-build-fuzz}
out=$build/campaign
mkdir -p "$out"

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 2
cmake --build "$build" -j 4 >/dev/null || { cmake --build "$build" -j 4; exit 2; }

names=()
for target_arg in "$@"; do
  t=${target_arg%%:*}
  workers=1
  [ "$t" != "$target_arg" ] && workers=${target_arg#*:}
  if [ ! -x "$build/fuzz_$t" ]; then
    echo "unknown target: $t" >&2
    exit 2
  fi
  names+=("$t")
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  echo "$workers" >"$out/$t.workers"
  # Each "go" of the session target searches a few thousand nodes: allow
  # it a few seconds per input before calling it a hang.
  "$build/fuzz_$t" "$out/corpus/$t" "fuzz/corpus/fuzz_$t" -dict=fuzz/uci.dict \
    -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/crashes/$t/" >"$out/$t.log" 2>&1 &
done
echo "campaign: ${names[*]} for $seconds s, logs in $out/"
wait

# The key of a finding: the failed check, sanitizer summary or assertion its
# input reproduces, without addresses and process ids.
finding_key() {
  "$build/fuzz_$1" -timeout=10 -rss_limit_mb=2048 "$2" 2>&1 |
    grep -m1 -E '\*\*\* fuzz check failed|^SUMMARY: |Assertion .* failed|ERROR: libFuzzer' |
    sed -E 's/0x[0-9a-f]+//g; s/==[0-9]+==//g; s/pid [0-9]+//g'
}

start=$(cat "$out/summary.txt" 2>/dev/null | wc -l)
{
  echo "== campaign $(date -u '+%Y-%m-%d %H:%M UTC'), $seconds s"
  printf '%-10s %7s %12s %7s %7s %7s %8s %8s\n' target workers executions cov ft corpus findings distinct
} >>"$out/summary.txt"
status=0
for t in "${names[@]}"; do
  log=$out/$t.log
  # Fork mode prints "#EXECS: cov: C ft: F corp: N ..." status lines.
  last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | cut -d' ' -f2)
  crashes=$out/crashes/$t
  files=$(find "$crashes" -type f | wc -l)
  declare -A smallest=()
  while IFS= read -r f; do
    key=$(finding_key "$t" "$f")
    [ -z "$key" ] && key="(does not reproduce) $(basename "$f" | cut -d- -f1)"
    old=${smallest[$key]:-}
    if [ -z "$old" ] || [ "$(stat -c %s "$f")" -lt "$(stat -c %s "$old")" ]; then smallest[$key]=$f; fi
  done < <(find "$crashes" -type f)
  if [ "${ZENTRIK_FUZZ_NO_MERGE:-0}" != 1 ]; then
    # A tighter time limit than the runs' 10 s: CI replays the whole corpus
    # under that limit on machines slower than this one, so an input that
    # takes seconds here stays out of it.
    "$build/fuzz_$t" -merge=1 "fuzz/corpus/fuzz_$t" "$out/corpus/$t" -max_len=4096 -timeout=3 \
      -rss_limit_mb=2048 >"$out/$t.merge.log" 2>&1
  fi
  corpus=$(ls "fuzz/corpus/fuzz_$t" | wc -l)
  {
    printf '%-10s %7s %12s %7s %7s %7s %8s %8s\n' "$t" "$(cat "$out/$t.workers")" "${execs:-?}" \
      "${cov:-?}" "${ft:-?}" "$corpus" "$files" "${#smallest[@]}"
    for key in "${!smallest[@]}"; do echo "    $key -> ${smallest[$key]}"; done
  } >>"$out/summary.txt"
  [ "$files" -gt 0 ] && status=1
  unset smallest
done
tail -n +"$((start + 1))" "$out/summary.txt"
exit $status
