#!/usr/bin/env bash
# Builds the Debian package of the engine and checks it with lintian:
#   bash scripts/package.sh      -> build/package/zentrik_<version>_<arch>.deb
# The engine is the Release build (the project's flags) with Debian's
# hardening flags added, installed by "cmake --install" into /usr with the
# executable in /usr/games, as Debian installs its engines. Fathom is Debian's
# shared libfathom, a declared dependency (dpkg-shlibdeps finds it with the C
# and C++ runtimes). ZENTRIK_MAINTAINER names the package's maintainer.
# Exits non-zero when the build fails, when the engine does not report the
# package's version, or when lintian reports a tag that docs/PACKAGING.md
# does not explain (scripts/lintian_explained.txt lists those).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages cmake ninja-build g++ libfathom-dev dpkg-dev lintian

out=build/package
stage=$out/stage
version=$(sed -n 's/^project(zentrik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
maintainer=${ZENTRIK_MAINTAINER:-Ferrandel <ferrandel@zentrik.invalid>}
deb=$out/zentrik_${version}_${arch}.deb

# The engine alone (no tests, no benchmarks), hardened as Debian builds:
# fortified libc calls, read-only relocations bound at load time.
cmake -S . -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTRIK_WERROR=ON \
  -DZENTRIK_TESTS=OFF -DZENTRIK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games >/dev/null
cmake --build "$out/engine" -j "${ZENTRIK_JOBS:-4}" --target zentrik
rm -rf "$stage"
DESTDIR=$stage cmake --install "$out/engine" --strip >/dev/null
# As dh_strip leaves it: without the compiler's notes either.
strip --remove-section=.comment --remove-section=.note "$stage/usr/games/zentrik"

reported=$("$stage/usr/games/zentrik" --version)
case "$reported" in
  "Zentrik $version "*) ;;
  *) echo "package.sh: the engine reports \"$reported\", the package is $version" >&2; exit 1 ;;
esac

# Debian's layout of the docs: the man page and the changelog compressed,
# the license as the copyright file (pointing at Debian's copy of the GPL)
# instead of a second copy of its text.
doc=$stage/usr/share/doc/zentrik
gzip -9n "$stage/usr/share/man/man6/zentrik.6"
rm "$doc/COPYING"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zentrik

Files: *
Copyright: 2026-2027 Ferrandel
License: GPL-3+
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, either version 3 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public
 License version 3 can be found in "/usr/share/common-licenses/GPL-3".
Comment:
 The engine links Debian's libfathom (MIT), a dependency of this package.
EOF
commit=${reported##* }
date=$(git log -1 --format=%aD 2>/dev/null || date -R)
printf '%s\n' "zentrik ($version) unstable; urgency=medium" "" \
  "  * Built from commit $commit." "" " -- $maintainer  $date" |
  gzip -9n >"$doc/changelog.gz"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/games/zentrik"

# The libraries the executable needs, as Debian names their packages.
shlibs=$out/shlibs
rm -rf "$shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: zentrik\n\nPackage: zentrik\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O -e "$OLDPWD/$stage/usr/games/zentrik" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"
cat >"$stage/DEBIAN/control" <<EOF
Package: zentrik
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: games
Priority: optional
Description: UCI chess engine for standard chess and Chess960
 Zentrik is a chess engine that a graphical interface (cutechess, Arena,
 xboard through polyglot, python-chess, lichess-bot) drives over the
 Universal Chess Interface. It searches on one or several threads sharing
 one transposition table, reads Syzygy endgame tables, can play at a
 limited strength and shows win, draw and loss chances.
 .
 The manual page zentrik(6) lists its options and its command-line test
 modes (perft, the node bench, the evaluation trace).
EOF
dpkg-deb --build --root-owner-group "$stage" "$deb" >/dev/null
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Version\|Depends\|Installed-Size\):/  \1:/p'

# lintian: every tag it reports must be one docs/PACKAGING.md explains.
report=$(lintian --info --display-info --display-experimental --pedantic "$deb" 2>&1 |
  grep -v "^running with root privileges" || true)
echo "lintian:"
if [ -n "$report" ]; then printf '%s\n' "$report" | sed 's/^/  /'; else echo "  (nothing)"; fi
unexplained=$(printf '%s\n' "$report" | sed -n 's/^[EWIXP]: zentrik[^:]*: \([a-z0-9-]*\).*/\1/p' |
  sort -u | grep -vxF -f scripts/lintian_explained.txt || true)
if [ -n "$unexplained" ]; then
  echo "package.sh: lintian tags not explained in docs/PACKAGING.md: $unexplained" >&2
  exit 1
fi
