#!/usr/bin/env bash
# Cross-builds the Windows executable (build/windows/zentrik.exe) with
# MinGW-w64 and checks it under wine: both perft suites must pass, and a UCI
# session over a Windows pipe must answer the handshake, "isready", a timed
# "go" with a legal move, and "stop" during "go infinite"; a second session
# closes the pipe during "go infinite" and must still get its bestmove; a
# third types its commands into a wine console (a tmux pane); later ones
# run 4 threads, the shared Syzygy tables, and a damaged copy of them (left
# out by the check; with the check off, the fault it makes survived).
#
#   bash scripts/windows_check.sh               install what is missing, build, check
#   bash scripts/windows_check.sh --build-only  install the cross compiler and build
#
# Exits non-zero on the first failure. The wine prefix lives in
# build/windows/wine (override with WINEPREFIX); it is created on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null  # CI may run with standard input closed; wine wants one

build_only=0
[ "${1:-}" = "--build-only" ] && build_only=1

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix dpkg-dev debian-archive-keyring)
[ $build_only = 1 ] || packages+=(wine wine64 tmux)
source scripts/packages.sh
ensure_packages "${packages[@]}" >/dev/null

echo "== windows build =="
# ZENTRIK_JOBS=N as for scripts/test.sh.
jobs=${ZENTRIK_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Fathom, the Syzygy probing library, has no Windows package: its source
# comes from Debian's source package and is compiled in.
fathom_src=$(bash scripts/fathom_source.sh)
cmake --preset windows -DZENTRIK_FATHOM_SOURCE="$fathom_src" >/dev/null
cmake --build --preset windows -j "$jobs"
exe=build/windows/zentrik.exe
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "$exe: $(stat -c %s "$exe") bytes, imports: $imports"
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) echo "FAIL: $exe needs $dll (the build must be static)"; exit 1 ;;
  esac
done
[ $build_only = 1 ] && exit 0

relay=build/windows/windows_pipe_relay.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static \
  -o "$relay" scripts/windows_pipe_relay.cpp

export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wine}
export WINEDEBUG=-all
# No Mono or Gecko: the prefix is for console programs only, and their
# installers would ask for downloads.
export WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=${HOME:-$PWD/build/windows}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating wine prefix $WINEPREFIX =="
  wineboot -i </dev/null >/dev/null 2>&1
fi
work=$(mktemp -d)
transcript=$work/transcript
: >"$transcript"
engine_pid=
console="tmux -L zentrik-windows-check-$$"  # a tmux server of this script's own
# Ends the wine processes of this prefix and the tmux server, all started
# by this script.
trap '$console kill-server 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
  cat "$transcript"
  echo "FAIL: $*"
  [ -z "$engine_pid" ] || kill "$engine_pid" 2>/dev/null || true
  exit 1
}

# 1. Perft suites: every case OK, and the same verdicts as the Linux build
#    when one has been built.
linux_exe=${ZENTRIK_LINUX_EXE:-build/release/zentrik}
for suite in standard chess960; do
  input=tests/data/$suite.txt
  wine "$exe" perftsuite "$input" "$work/$suite.report" >"$work/$suite.console" 2>&1 ||
    fail "perftsuite $suite exited with $?"
  cases=$(grep -c . "$input")
  ok=$(grep -cE '^   Test Case [0-9]+: OK$' "$work/$suite.console" || true)
  bad=$(grep -c 'FAILURE' "$work/$suite.console" || true)
  echo "perftsuite $input: $ok of $cases OK, $bad FAILURE"
  [ "$ok" = "$cases" ] && [ "$bad" = 0 ] || fail "perftsuite $suite"
  if [ -x "$linux_exe" ]; then
    "$linux_exe" perftsuite "$input" "$work/$suite.linux.report" >"$work/$suite.linux.console"
    if diff <(grep 'Test Case' "$work/$suite.linux.console") \
      <(grep 'Test Case' "$work/$suite.console") >/dev/null &&
      diff <(grep -E 'Expected|OK|FAILURE' "$work/$suite.linux.report") \
        <(grep -E 'Expected|OK|FAILURE' "$work/$suite.report" | tr -d '\r') >/dev/null; then
      echo "perftsuite $input: same verdicts and counts as $linux_exe"
    else
      fail "perftsuite $suite differs from $linux_exe"
    fi
  fi
done

# 2. UCI sessions, with the engine's output in a file. Over a pipe the
#    engine runs behind the relay, and commands go in through a FIFO so that
#    they can be timed; on the console they are typed into a tmux pane.
legal_moves() {  # the root moves of a FEN, from the engine's own perft
  wine "$exe" perft 1 "$1" | sed -n 's/^   \([a-h][1-8][a-h][1-8][qrbn]\{0,1\}\) *(.*/\1/p'
}

out=$work/session.out
shown=0
on_console=0

start_engine() {
  rm -f "$work/fifo" "$out"
  mkfifo "$work/fifo"
  : >"$out"
  shown=0
  wine "$relay" "$exe" <"$work/fifo" >"$out" 2>"$work/session.err" &
  engine_pid=$!
  exec 3>"$work/fifo"
}

# The pane's standard input is a terminal, which wine turns into a console.
start_console_engine() {
  rm -f "$out" "$work/console.rc"
  : >"$out"
  shown=0
  on_console=1
  $console new-session -d -x 200 -y 50 \
    "env WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES' \
     wine '$exe' >'$out' 2>'$work/session.err'; echo \$? >'$work/console.rc'; sleep 60"
}

send() {
  if [ $on_console = 1 ]; then
    $console send-keys -l "$1"
    $console send-keys Enter
  else
    printf '%s\n' "$1" >&3
  fi
  echo "> $1" >>"$transcript"
}

# Copies the lines received since the last call into the transcript, with
# the per-move lines left out and long runs of info lines shortened.
show_received() {
  local total
  total=$(wc -l <"$out")
  [ "$total" -gt "$shown" ] || return 0
  sed -n "$((shown + 1)),${total}p" "$out" | { grep -v '^info currmove' || true; } | cut -c1-110 |
    awk '/^info /{info[n++]=$0; next}
         {flush(); print "< " $0}
         function flush(  i){
           if (n <= 4) for (i = 0; i < n; i++) print "< " info[i];
           else { print "< " info[0]; print "< " info[1];
                  print "< ... (" n - 3 " more info lines)"; print "< " info[n-1] }
           n = 0 }
         END{flush()}' >>"$transcript"
  shown=$total
}

count() { grep -cE "$1" "$out" || true; }

# The node counts at which the search printed a progress line: each is one
# of its polls, so a growing count shows a search that goes on while no
# input comes.
polls() { { grep -E '^info depth [0-9]+ time [0-9]+ nodes ' "$out" || true; } | awk '{print $7}' | sort -u | wc -l; }

# Waits until at least N lines match the pattern (or N polls were made,
# for the pattern "polls"); fails after T seconds.
expect() {
  local pattern=$1 n=$2 t=$3 waited=0
  while :; do
    if [ "$pattern" = polls ]; then
      [ "$(polls)" -lt "$n" ] || break
    else
      [ "$(count "$pattern")" -lt "$n" ] || break
    fi
    if [ $waited -ge $((t * 10)) ]; then
      show_received
      [ "$pattern" = polls ] && fail "fewer than $n search polls within ${t}s"
      fail "no $n lines matching '$pattern' within ${t}s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  show_received
}

# Waits up to T seconds while the command after T succeeds (the engine has
# not exited yet); fails after that.
wait_for_exit() {
  local t=$1 waited=0
  shift
  while "$@"; do
    if [ $waited -ge $((t * 10)) ]; then
      show_received
      fail "the engine did not exit within ${t}s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
engine_running() { kill -0 "$engine_pid" 2>/dev/null; }
console_running() { [ ! -s "$work/console.rc" ]; }

# Closes the engine's input and waits up to T seconds for it to exit with 0.
finish_engine() {
  local t=$1 code=0
  exec 3>&-
  wait_for_exit "$t" engine_running
  wait "$engine_pid" || code=$?
  engine_pid=
  show_received
  [ $code = 0 ] || fail "the engine exited with $code"
}

# After "quit" on the console: waits up to T seconds for the exit code 0.
finish_console_engine() {
  wait_for_exit "$1" console_running
  show_received
  $console kill-server 2>/dev/null || true
  on_console=0
  [ "$(cat "$work/console.rc")" = 0 ] || fail "the engine exited with $(cat "$work/console.rc")"
}

check_bestmove() {  # the Nth bestmove line names one of the legal moves
  local move
  move=$(grep '^bestmove' "$out" | sed -n "$1p" | awk '{print $2}')
  grep -qx -- "$move" <<<"$legal" || fail "bestmove '$move' is not a legal move"
}

fen="rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"
legal=$(legal_moves "$fen")
[ "$(wc -l <<<"$legal")" = 29 ] || fail "perft 1 under wine did not list the 29 moves"

echo "-- session 1: handshake, isready, timed go, go infinite + stop, quit" >"$transcript"
start_engine
send "uci"
expect '^uciok$' 1 30
grep -q '^id name ' "$out" || fail "no id name line"
send "isready"
expect '^readyok$' 1 10
send "position startpos moves e2e4 e7e5"
send "go wtime 2000 btime 2000"
expect '^bestmove ' 1 10
check_bestmove 1
send "go infinite"
# A probe that wrongly reported input would block the search in the read
# until "stop" arrives, before any progress line.
expect polls 2 20
[ "$(count '^bestmove ')" = 1 ] || fail "go infinite answered before stop"
send "stop"
expect '^bestmove ' 2 10
check_bestmove 2
send "isready"
expect '^readyok$' 2 10
send "quit"
finish_engine 10
if grep -q $'\r' "$out"; then fail "output lines end with CR LF"; fi

echo "-- session 2: the writer goes away during go infinite" >>"$transcript"
start_engine
send "uci"
expect '^uciok$' 1 30
send "position fen $fen"
send "go infinite"
expect polls 1 20
echo "  (input closed)" >>"$transcript"
finish_engine 20
[ "$(count '^bestmove ')" = 1 ] || fail "no bestmove after the input ended"
check_bestmove 1

echo "-- session 3: on a console, go infinite + stop" >>"$transcript"
start_console_engine
sleep 2  # wine sets up the console before anything is typed
send "uci"
expect '^uciok$' 1 30
send "position fen $fen"
send "go infinite"
# With nothing typed the console probe must answer 0, or the search would
# block in the read.
expect polls 2 20
[ "$(count '^bestmove ')" = 0 ] || fail "go infinite answered before stop"
send "stop"
expect '^bestmove ' 1 10
check_bestmove 1
send "quit"
finish_console_engine 10

echo "-- session 4: Threads 4: fixed depth, clock, Hash during go infinite, stop, Threads 1" >>"$transcript"
start_engine
send "uci"
expect '^uciok$' 1 30
send "setoption name Threads value 4"
send "isready"
expect '^readyok$' 1 10
send "position fen $fen"
send "go depth 9"
expect '^bestmove ' 1 30
check_bestmove 1
send "go wtime 2000 btime 2000"
expect '^bestmove ' 2 10
check_bestmove 2
send "go infinite"
expect polls $(($(polls) + 1)) 20
# The table is replaced under the running threads.
send "setoption name Hash value 16"
send "stop"
expect '^bestmove ' 3 10
check_bestmove 3
send "setoption name Threads value 1"
send "go depth 6"
expect '^bestmove ' 4 20
check_bestmove 4
send "quit"
finish_engine 10

echo "-- session 5: Syzygy tables: the path, a root in the tables, a search that probes" >>"$transcript"
tables=${ZENTRIK_SHARED:-$(python3 -B -c 'import sys; sys.path.insert(0, "scripts"); import uci_process; print(uci_process.shared_dir() or "")')}/syzygy
if [ -f "$tables/KQvKR.rtbw" ]; then
  start_engine
  send "uci"
  expect '^uciok$' 1 30
  grep -q '^option name SyzygyPath type string default <empty>$' "$out" || fail "no SyzygyPath option"
  send "setoption name SyzygyPath value $(winepath -w "$tables")"
  expect '^info string Syzygy tablebases: 35 WDL and 35 DTZ tables found, largest 4 pieces$' 1 30
  expect '^info string Syzygy checksums: 70 files checked, 0 damaged$' 1 30
  send "position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1"
  send "go depth 10"
  expect '^bestmove ' 1 30
  grep -qE '^info score cp 32638 .* tbhits [1-9]' "$out" || fail "the root in the tables shows no table win"
  send "position fen 8/8/8/3k4/8/1r6/1R6/KQ6 w - - 0 1"
  send "go depth 8"
  expect '^bestmove ' 2 30
  send "quit"
  finish_engine 10
else
  echo "  (skipped: no tables in $tables)" >>"$transcript"
fi

echo "-- session 6: Use NNUE: the built-in network evaluates, on one thread and on two" >>"$transcript"
network=$(cat nets/default.txt)
start_engine
send "uci"
expect '^uciok$' 1 30
grep -q "^option name EvalFile type string default $network\$" "$out" || fail "no EvalFile option naming $network"
send "setoption name Use NNUE value true"
send "position fen $fen"
send "eval"
expect "^network  *$network " 1 10
send "go depth 8"
expect '^bestmove ' 1 30
check_bestmove 1
send "setoption name Threads value 2"
send "go depth 8"
expect '^bestmove ' 2 30
check_bestmove 2
send "quit"
finish_engine 10
size=$(stat -c %s "$exe")
echo "  zentrik.exe: $size bytes" >>"$transcript"
[ "$size" -le $((4 * 1024 * 1024)) ] || fail "zentrik.exe is over 4 MB"

echo "-- session 7: a damaged copy of the tables: left out by the check; without it, a fault survived" >>"$transcript"
if [ -f "$tables/KQvKR.rtbw" ]; then
  damaged=$work/damaged
  mkdir -p "$damaged"
  cp "$tables"/*.rtbw "$tables"/*.rtbz "$damaged"/
  chmod u+w "$damaged"/*
  # 64 bytes of the index overwritten: the library then reads outside the
  # file's memory.
  printf '\377%.0s' $(seq 64) | dd of="$damaged/KQvKR.rtbw" bs=1 seek=500 conv=notrunc status=none
  path=$(winepath -w "$damaged")
  for verify in true false; do
    start_engine
    send "uci"
    expect '^uciok$' 1 30
    send "setoption name SyzygyVerify value $verify"
    send "setoption name SyzygyPath value $path"
    if [ $verify = true ]; then
      expect '^info string Syzygy tablebases: 35 WDL and 35 DTZ tables found, largest 4 pieces$' 1 30
      expect '^info string Syzygy table .*KQvKR.rtbw left out: its checksum does not match its contents$' 1 30
      expect '^info string Syzygy checksums: 69 files checked, 1 damaged$' 1 30
    else
      # The loader's first probe of the table faults.
      expect '^info string Syzygy table .*KQvKR.rtbw left out: reading it faulted \(an access violation\)' 1 30
      expect '^info string Syzygy tablebases: 34 WDL and 35 DTZ tables found, largest 4 pieces$' 1 30
    fi
    send "position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1"
    send "go depth 10"
    expect '^bestmove ' 1 30
    # The whole tables are still probed: a table win at a KQ v KN root.
    send "position fen k7/8/8/8/8/8/5n2/K2Q4 w - - 0 1"
    send "go depth 1"
    expect '^bestmove ' 2 30
    grep -qE '^info score cp 32638 depth 1 .* tbhits [1-9]' "$out" || fail "the whole tables are not probed"
    send "quit"
    finish_engine 10
  done
else
  echo "  (skipped: no tables in $tables)" >>"$transcript"
fi

cat "$transcript"
echo "windows check: OK"
