#!/usr/bin/env bash
# The browser build's tests: builds it (scripts/web.sh installs what is
# missing), then runs the WebAssembly engine's CTests under Node (bench
# node count, perft suites, python-chess), the page's own unit tests, the
# npm package as a user installs it (npm pack, the tarball installed into a
# fresh project, web/test/package_user.mjs run there), and the page in
# headless Chromium (web/test/browser_test.mjs; screenshots in build/web/).
# Skipped, with a message, only when Emscripten or Chromium cannot be
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
bash scripts/web.sh --build-only || status=$?
if [ "$status" = 77 ]; then
  echo "SKIPPED: the browser build's tests (Emscripten could not be installed)"
  exit 0
elif [ "$status" != 0 ]; then
  exit "$status"
fi

echo "== WebAssembly engine under Node =="
NODE_PATH=/usr/share/nodejs ctest --preset wasm

echo "== page units =="
node --test web/test/units.test.mjs

echo "== the npm package, packed and installed as a user would =="
user=$(mktemp -d)
trap 'rm -rf "$user"' EXIT
(cd web/package && npm pack --pack-destination "$user" --loglevel=error)
mkdir "$user/project"
cp web/test/package_user.mjs "$user/project/"
(cd "$user/project" && npm init -y >/dev/null && npm install --no-audit --no-fund --loglevel=error "$user"/zentrik-*.tgz &&
  node package_user.mjs)

source scripts/packages.sh
[ -n "${CHROMIUM:-}" ] || ensure_packages chromium || true
chromium=${CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then
  echo "SKIPPED: the page in a browser (Chromium could not be installed)"
  exit 0
fi
echo "== the page in headless Chromium =="
(cd web && node test/browser_test.mjs --chromium "$chromium")
