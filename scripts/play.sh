#!/usr/bin/env bash
# Builds the Release engine (the zentrik target alone: no test or benchmark
# library needed) and starts it on this terminal (or pipe). On Debian the
# compiler and build tools are installed first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the build needs, installed when missing; standard output is the UCI
# channel, so the installer writes to standard error.
source scripts/packages.sh
ensure_packages cmake ninja-build g++ >&2
cmake --preset release >/dev/null
cmake --build --preset release --target zentrik -j "$(nproc 2>/dev/null || echo 2)" >&2
exec ./build/release/zentrik "$@"
