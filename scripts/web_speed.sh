#!/usr/bin/env bash
# The WebAssembly engine's node rate against the native Release build's, in
# one run: "zentrik bench" natively, under Node and in headless Chromium,
# ROUNDS times each in turn (the best rate of each counts, as the machine
# may be shared), on one core (Chromium with all its processes). Also the .wasm size, and what Emscripten's
# Asyncify would cost: the same engine linked with its instrumentation of
# every function that can reach the blocking input read.
#   bash scripts/web_speed.sh [ROUNDS] [CPU] [nnue] [DEPTH]   (default 3 rounds, core 0)
# With "nnue" every engine runs the bench with the built-in network ("bench 8
# nnue") instead of the design's evaluation. DEPTH gives the bench's depth
# instead of its default: under WebAssembly the node rate rises over a run's
# first seconds far more than natively, and a short bench (under a second in
# Chromium at depth 8) counts those in full; "nnue 11" runs some 3 s there.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
cpu=${2:-0}
depth=${4:-}
bench=(bench ${depth})
[ "${3:-}" = nnue ] && bench=(bench "${depth:-8}" nnue)
export ZENTRIK_BENCH_ARGS="${bench[*]}"

bash scripts/web.sh --build-only >/dev/null
export NODE_PATH=/usr/share/nodejs
cmake --preset release >/dev/null
cmake --build --preset release --target zentrik -j 6 >/dev/null
emcmake cmake -S . -B build/wasm-asyncify -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTRIK_TESTS=OFF \
  -DZENTRIK_BENCH=OFF -DZENTRIK_WASM_ASYNCIFY=ON >/dev/null 2>&1
cmake --build build/wasm-asyncify --target zentrik -j 6 >/dev/null

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 scripts/serve_web.py --port "$port" >/dev/null &
server=$!
trap 'kill $server' EXIT
sleep 1

rate() { sed -n 's/^\([0-9]*\) nodes \([0-9]*\) nps$/\2/p' | tail -1; }
best() { local b=0 r; for r in "$@"; do [ "$r" -gt "$b" ] && b=$r; done; echo "$b"; }
native=() node=() asyncify=() chromium=()
for ((i = 1; i <= rounds; i++)); do
  native+=("$(taskset -c "$cpu" build/release/zentrik "${bench[@]}" 2>/dev/null | rate)")
  node+=("$(taskset -c "$cpu" node build/wasm/zentrik.js "${bench[@]}" 2>/dev/null | rate)")
  asyncify+=("$(taskset -c "$cpu" node build/wasm-asyncify/zentrik.js "${bench[@]}" 2>/dev/null | rate)")
  chromium+=("$(cd web && taskset -c "$cpu" node test/chromium_bench.mjs "http://127.0.0.1:$port/" | rate)")
  echo "round $i: native ${native[-1]}  node ${node[-1]}  node+asyncify ${asyncify[-1]}  chromium ${chromium[-1]} nps"
done
n=$(best "${native[@]}") w=$(best "${node[@]}") a=$(best "${asyncify[@]}") c=$(best "${chromium[@]}")
echo "best of $rounds (nps): native $n, wasm under Node $w, wasm in Chromium $c, wasm+Asyncify under Node $a"
awk -v n="$n" -v w="$w" -v c="$c" -v a="$a" 'BEGIN {
  printf "ratio to native: Node %.2f, Chromium %.2f; Asyncify instrumentation: %.2f of the ring build under Node\n", w / n, c / n, a / w }'
echo ".wasm: $(stat -c %s build/wasm/zentrik.wasm) bytes ($(gzip -9c build/wasm/zentrik.wasm | wc -c) gzipped)," \
     "zentrik.js $(stat -c %s build/wasm/zentrik.js) bytes"
