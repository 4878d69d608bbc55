# The Debian packages the build and the tests need, in one place for
# scripts/test.sh and .ci/run (sourced by both).
TEST_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format python3 libfathom-dev mandoc)
# The network's training road, which the tests run at toy size: Debian's
# PyTorch (with the threaded OpenBLAS: its generic BLAS is many times slower)
# and Stockfish as the match's referee.
TRAINING_PACKAGES=(python3-torch python3-numpy libopenblas0-pthread stockfish)
TEST_PACKAGES+=("${TRAINING_PACKAGES[@]}")

# Installs the packages of the list that are missing, as root or through
# sudo; otherwise prints the one command that would and returns 1. Without
# dpkg (not Debian) nothing is checked.
ensure_packages() {
  command -v dpkg >/dev/null 2>&1 || return 0
  local missing=() p
  # A package removed but not purged still has a dpkg record ("deinstall ok
  # config-files"), so only the installed state counts.
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
      as_root=(sudo)
    else
      echo "Missing packages: ${missing[*]}. As root, install them with:" >&2
      echo "apt-get install -y --no-install-recommends ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "Installing ${missing[*]}" >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}
