#!/usr/bin/env bash
# Builds the Release engine (the zentrik target alone: no test or benchmark
# library needed) and starts it on this terminal (or pipe).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target zentrik -j "$(nproc 2>/dev/null || echo 2)" >&2
exec ./build/release/zentrik "$@"
