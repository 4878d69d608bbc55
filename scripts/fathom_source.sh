#!/usr/bin/env bash
# Fetches the source of Fathom, the Syzygy probing library, from Debian's
# source package (fathom, the one libfathom-dev is built from) into
# build/fathom-source, for builds that compile it in instead of linking the
# system library: the Windows cross build. Nothing of it is committed.
#
#   bash scripts/fathom_source.sh    prints the folder holding tbprobe.c
#
# apt's lists for the one source line live under the same folder, so the
# system's apt configuration and lists are left as they are and no root is
# needed. A folder already fetched is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD/build/fathom-source
if [ ! -f "$top/fathom/src/tbprobe.c" ]; then
  rm -rf "$top"
  mkdir -p "$top/lists/partial" "$top/cache/archives/partial"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  # The source line points at the mirror this machine's own apt already uses
  # for the release's main packages.
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' |
    awk -v release="$codename" '$2 == release && $3 == "main" { print $1; exit }')
  if [ -z "$mirror" ]; then
    echo "fathom_source.sh: apt has no main archive of $codename configured" >&2
    exit 1
  fi
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" \
    >"$top/sources.list"
  apt_options=(-o "Dir::State::Lists=$top/lists" -o "Dir::Etc::SourceList=$top/sources.list"
    -o "Dir::Etc::SourceParts=$top/none" -o "Dir::Cache=$top/cache")
  # As root, apt would hand the downloads to its own user, which cannot
  # write into the build folder.
  [ "$(id -u)" != 0 ] || apt_options+=(-o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" update >&2
  (cd "$top" && apt-get "${apt_options[@]}" source --download-only fathom >&2)
  dsc=$(ls "$top"/fathom_*.dsc | head -1)
  dpkg-source --no-check -x "$dsc" "$top/fathom" >&2
fi
echo "$top/fathom/src"
