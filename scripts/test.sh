#!/usr/bin/env bash
# Builds and runs every test: the Release build, then the sanitized build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
for preset in release sanitize; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The WebAssembly engine and the page in a real browser (installs what it needs).
bash scripts/web_check.sh
