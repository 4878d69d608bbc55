#!/usr/bin/env bash
# Builds and runs every test: the Release build, then the sanitized build,
# then the ThreadSanitizer build, then the network's training road at toy
# size, then the browser build's tests (scripts/web_check.sh).
# The Debian packages the tests need are installed first when missing (as
# root or through sudo; otherwise the apt-get line to run is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${TEST_PACKAGES[@]}"
jobs=${ZENTRIK_JOBS:-$(nproc 2>/dev/null || echo 2)}  # ZENTRIK_JOBS=N: fewer parallel jobs
for preset in release sanitize tsan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The network's whole road at toy size (self-play, training, the engine's
# load check, a two-game match), so that no step of it rots; and one round on
# from the built-in network.
bash scripts/nnue_pipeline.sh --toy --work build/nnue-toy
bash scripts/nnue_pipeline.sh --toy --from builtin --work build/nnue-toy-round
# The WebAssembly engine and the page in a real browser (installs what it needs).
bash scripts/web_check.sh
