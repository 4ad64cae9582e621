#!/usr/bin/env bash
# Benchmark of SETUP.EXE's start-up: the time from starting the program to
# its first wizard page on the screen, under Wine, for the sample product.
#
#   scripts/bench-startup.sh [BEFORE]
#
# Measures the win64 tree's SETUP.EXE, or QZ_BENCH_SETUP (the shipped i686
# one: build/win32/src/setup/SETUP.exe).  BEFORE (or QZ_BENCH_BEFORE), a
# SETUP.EXE built from another revision, is measured in the same run, the two taking turns, so that a change in the
# machine's load meets both; QZ_BENCH_RUNS (default 15) sets the number of
# runs of each.  Run from the tree, it runs the ctest test
# bench.startup.win10 of the win64 tree (which must be built: qzsetup,
# qzrobot, setup) in a fresh prefix; ctest calls it back with the prefix set
# up.  Each run starts the UI robot with the program; the time is taken from
# just before the robot starts to the robot's report that the welcome page
# is there, so it holds the robot's own start, the same for both programs.
# Prints the median and the spread of each, and their ratio.  Not part of
# the default test run (label bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${WINEPREFIX:-}" ]; then
  before=${1:-${QZ_BENCH_BEFORE:-}}
  [ -z "$before" ] || export QZ_BENCH_BEFORE=$(realpath "$before")
  [ -z "${QZ_BENCH_SETUP:-}" ] || export QZ_BENCH_SETUP=$(realpath "$QZ_BENCH_SETUP")
  exec ctest --test-dir "$root/build/win64" -L bench -R '^bench\.startup' -V --timeout 3600
fi

qzsetup=$1 robot=$2 setup_exe=${QZ_BENCH_SETUP:-$3}
before=${QZ_BENCH_BEFORE:-}
runs=${QZ_BENCH_RUNS:-15}
# shellcheck source=wine/lib.sh
source "$root/scripts/wine/lib.sh"

drive_c=$(qz_drive_c)
work="$drive_c/bench"
rm -rf "$work"
mkdir -p "$work"
qz_wine "$qzsetup" build "$(qz_win_path "$root/examples/sample/setup.toml")" -o 'C:\bench\setup' \
  --setup-exe "$(qz_win_path "$setup_exe")" </dev/null >"$work/build.out" 2>&1 ||
  { cat "$work/build.out"; exit 1; }

cat >"$work/startup.scenario" <<'SCENARIO'
timeout 60
wait-window class=TWizardForm caption=欢迎
close
wait-window caption=退出安装 class=#32770
click id=6
wait-gone
SCENARIO

# One run of the program PATH: milliseconds to the welcome page.
run() {
  local program=$1 start
  cp "$program" "$work/setup/SETUP.EXE"
  sync
  start=$(date +%s%N)
  qz_wine "$robot" "$work/startup.scenario" 'C:\bench\setup\SETUP.EXE' </dev/null 2>"$work/robot.err" |
    while IFS= read -r line; do
      printf '%s %s\n' "$(date +%s%N)" "$line"
    done >"$work/robot.out"
  awk -v start="$start" '/wait-window class=TWizardForm/ && !done {
      printf "%d\n", ($1 - start) / 1000000; done = 1 }' "$work/robot.out" | grep . ||
    { cat "$work/robot.out" "$work/robot.err" >&2; return 1; }
}

# The median, the lowest and the highest of the numbers on standard input.
summary() {
  sort -n | awk '{ v[NR] = $1 } END { printf "median %d ms (%d..%d ms)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

names=(setup)
declare -A programs=([setup]=$setup_exe)
if [ -n "$before" ]; then
  names+=(before)
  programs[before]=$before
fi
for name in "${names[@]}"; do
  : >"$work/$name.txt"
done
# A first run of each, not counted: Wine's own start-up files come into the
# page cache.
for name in "${names[@]}"; do
  run "${programs[$name]}" >/dev/null
done
for ((i = 0; i < runs; i++)); do
  for name in "${names[@]}"; do
    run "${programs[$name]}" >>"$work/$name.txt"
  done
done
for name in "${names[@]}"; do
  echo "$name ($(basename "${programs[$name]}"), $(stat -c %s "${programs[$name]}") bytes):" \
    "$(summary <"$work/$name.txt")"
done
if [ -n "$before" ]; then
  median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  echo "ratio setup/before: $(awk -v a="$(median "$work/setup.txt")" -v b="$(median "$work/before.txt")" \
    'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
fi
