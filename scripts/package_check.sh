#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), installs it as a user
# would (apt-get install ./zentrik_*.deb, which also brings its
# dependencies), checks the installed engine and removes the package again:
#   bash scripts/package_check.sh      (as root, or with sudo; .ci/run runs it)
# Checked: /usr/games/zentrik --version names the installed package's
# version, its bench total is bench/expected_nodes.txt, man finds zentrik(6).
# A zentrik package installed before is replaced and then removed.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

bash scripts/package.sh
cd build/package
echo "== apt-get install ./zentrik_*.deb"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y ./zentrik_*.deb 2>&1 |
  grep -E '^(Setting up|Unpacking|Selecting|The following NEW)' || true
cd ../..

status=0
remove() {
  echo "== apt-get remove --purge zentrik"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y zentrik 2>&1 |
    grep -E '^(Removing|Purging)' || true
}
trap remove EXIT

installed=$(dpkg-query -W -f='${Version}' zentrik)
reported=$(/usr/games/zentrik --version)
echo "installed zentrik $installed; /usr/games/zentrik --version: $reported"
case "$reported" in
  "Zentrik $installed "*) ;;
  *) echo "FAILED: the installed engine does not report the package's version" >&2; status=1 ;;
esac

expected=$(tr -d '[:space:]' <bench/expected_nodes.txt)
bench=$(/usr/games/zentrik bench | tail -1)
echo "/usr/games/zentrik bench: $bench (expected $expected nodes)"
if [ "${bench%% *}" != "$expected" ]; then
  echo "FAILED: the installed engine's bench total differs" >&2
  status=1
fi

page=$(man -w zentrik 2>/dev/null || true)
echo "man -w zentrik: ${page:-none}"
[ "$page" = /usr/share/man/man6/zentrik.6.gz ] || { echo "FAILED: man does not find zentrik(6)" >&2; status=1; }

[ $status -eq 0 ] && echo "package check: ok"
exit $status
