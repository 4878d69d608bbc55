#!/usr/bin/env bash
# Builds the engine as an OpenBench worker does (`make -j EXE=<path>` in a
# temporary folder) and reads its bench output as OpenBench reads it: from
# the last line up, the first "<N> nodes" and the first "<M> nps", after
# every character other than letters, digits and blanks is taken out. N must
# be the number in bench/expected_nodes.txt, and the bench must end within
# OpenBench's 60 s.
#   bash scripts/openbench_check.sh [CXX]
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make -j "$(nproc 2>/dev/null || echo 2)" EXE="$tmp/zentrik-ob" BUILD_DIR="$tmp/build" \
  ${1:+CXX="$1"} >"$tmp/make.log" 2>&1 || { cat "$tmp/make.log"; exit 1; }
timeout 60 "$tmp/zentrik-ob" bench </dev/null >"$tmp/bench.txt"
python3 - "$tmp/bench.txt" bench/expected_nodes.txt <<'PY'
import re, sys
lines = open(sys.argv[1]).read().strip().split("\n")
expected = int(open(sys.argv[2]).read().strip())
nodes = nps = None
for line in reversed(lines):
    line = re.sub(r"[^a-zA-Z0-9 ]+", " ", line).lower()
    n = re.search(r"([0-9]+)\s+nodes", line)
    r = re.search(r"([0-9]+)\s+nps", line)
    if n and nodes is None:
        nodes = int(n.group(1))
    if r and nps is None:
        nps = int(r.group(1))
if nodes != expected or not nps:
    sys.exit("OpenBench would read %s nodes and %s nps; expected %d nodes" % (nodes, nps, expected))
print("make EXE=... build: bench reads as %d nodes, %d nps (bench/expected_nodes.txt: %d)"
      % (nodes, nps, expected))
PY
