#!/usr/bin/env bash
# Builds Zentrik for the browser and serves it:
#   bash scripts/web.sh [--port 8080]     then open http://127.0.0.1:8080/
#   bash scripts/web.sh --build-only      builds build/wasm and build/web/site
# Installs what is missing first (Debian's emscripten and node-acorn, Node
# and npm, CMake and Ninja; the page's npm packages with "npm ci").
# Exit status 77 when Emscripten cannot be installed here.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8080
serve=1
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --build-only) serve=0; shift ;;
    *) echo "usage: bash scripts/web.sh [--port N] [--build-only]" >&2; exit 2 ;;
  esac
done

source scripts/packages.sh
# Node and npm may come from elsewhere than Debian (npm is then no package
# of its own): they are installed only when their commands are missing.
web_packages=(emscripten node-acorn cmake ninja-build python3 pgn-extract)
command -v node >/dev/null 2>&1 || web_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || web_packages+=(npm)
ensure_packages "${web_packages[@]}" || true
if ! command -v em++ >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "Emscripten or Node could not be installed: no WebAssembly build" >&2
  exit 77
fi
command -v npm >/dev/null 2>&1 || { echo "npm could not be installed" >&2; exit 1; }

# Emscripten's JavaScript optimizer loads Debian's acorn module.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== WebAssembly engine (build/wasm) =="
# ZENTRIK_JOBS=N as for scripts/test.sh; at most 6 by default.
jobs=${ZENTRIK_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -n "${ZENTRIK_JOBS:-}" ] || [ "$jobs" -le 6 ] || jobs=6
emcmake cmake --preset wasm >/dev/null 2>&1 || emcmake cmake --preset wasm
cmake --build --preset wasm -j "$jobs"

echo "== page (build/web/site) =="
# npm ci again only when the lock file is newer than the installed tree.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
node web/build.mjs

if [ "$serve" = 1 ]; then
  exec python3 scripts/serve_web.py --port "$port"
fi
