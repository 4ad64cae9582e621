#!/usr/bin/env bash
# Benchmark of the file step: the time setup's file step takes to install a
# product like a real one, against a minimal reference extractor that reads
# the same disk files with the same buffer sizes, both under wine64.
#
#   scripts/bench.sh [SCALE]
#
# SCALE (default 1: about 200 MB) multiplies the number of payload files;
# QZ_BENCH_RUNS (default 5) sets the number of runs of each program.
# Run from the tree, it runs the ctest test bench.files.win10 of the win64
# tree (which must be built: qzsetup, qzinstfiles, qzrefextract, qzrobot,
# setup) in a fresh prefix; ctest calls it back with the prefix set up.
# Prints, for the file step without a window (qzinstfiles) and for the
# reference, the median over 5 runs of the file step (wall time, and the
# program's own user and kernel time, steadier on a loaded machine) and its
# peak working set, then the ratios of the medians; then the median of
# SETUP.EXE's own file step, walked through its wizard by the robot with its
# window painting the progress (from its /LOG= run log), and its ratio.  Not
# part of the default test run (label bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${WINEPREFIX:-}" ]; then
  export QZ_BENCH_SCALE=${1:-${QZ_BENCH_SCALE:-1}}
  exec ctest --test-dir "$root/build/win64" -L bench -R '^bench\.files' -V --timeout 3600
fi

qzsetup=$1 instfiles=$2 refextract=$3 robot=${4:-} setup_exe=${5:-}
scale=${QZ_BENCH_SCALE:-1}
runs=${QZ_BENCH_RUNS:-5}
# shellcheck source=wine/lib.sh
source "$root/scripts/wine/lib.sh"

drive_c=$(qz_drive_c)
work="$drive_c/bench"
rm -rf "$work"
mkdir -p "$work"
python3 "$root/scripts/bench_payload.py" "$work/product" --scale "$scale"
extra=()
[ -z "$setup_exe" ] || extra=(--setup-exe "$(qz_win_path "$setup_exe")")
qz_wine "$qzsetup" build 'C:\bench\product\setup.toml' -o 'C:\bench\setup' "${extra[@]}" \
  </dev/null >"$work/build.out" 2>&1 || { cat "$work/build.out"; exit 1; }
payload=$(du -sb "$work/product/files" | cut -f1)
stored=$(cat "$work/setup"/SETUP.[1-9]* | wc -c)
echo "payload: $payload bytes, disk files: $stored bytes (ratio $(
  awk -v a="$payload" -v b="$stored" 'BEGIN { printf "%.2f", a / b }'))"

# One run: a fresh application directory, the program, its figures.  The
# files of the run before are written back first, so their write-back does
# not fall into this run.
run() {
  local program=$1
  rm -rf "$work/app"
  sync
  qz_wine "$program" 'C:\bench\setup' 'C:\bench\app' </dev/null 2>"$work/run.err" |
    tr -d '\r' || { cat "$work/run.err" >&2; return 1; }
}

# One run of SETUP.EXE itself, walked through its wizard by the robot, with
# its window painting the progress: the time of its file step from its run
# log (the status line of the file step to the first entry after the step).
# While the step runs the robot sleeps (SECONDS, a few times what the step
# takes without a window): its looking for the finished page would send
# messages to setup's windows and put its own cost into the figure.
run_window() {
  local seconds=$1
  cat >"$work/window.scenario" <<SCENARIO
timeout 60
wait-window class=TWizardForm caption=欢迎
sleep 1
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
expect class=Edit text="C:\\\\bench\\\\app"
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="I安装"
sleep $seconds
wait-window class=TWizardForm caption=安装完成 timeout=600
click label~="完成"
wait-exit code=0
SCENARIO
  rm -rf "$work/app" "$work/run.log"
  sync
  qz_wine "$robot" "$work/window.scenario" 'C:\bench\setup\SETUP.EXE' '/DIR=C:\bench\app' \
    '/LOG=C:\bench\run.log' </dev/null >"$work/robot.out" 2>&1 || { cat "$work/robot.out" >&2; return 1; }
  python3 - "$work/run.log" <<'PYTHON'
import datetime, sys
lines = open(sys.argv[1], encoding="gbk").read().splitlines()
step = ("File ", "Directory created", "Self-registration", "Shared-use")
def when(line):
    return datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
start = next(i for i, l in enumerate(lines) if l.endswith("正在文件解压..."))
end = next(i for i in range(start + 1, len(lines)) if not lines[i][24:].startswith(step))
print("files_ms=%d" % ((when(lines[end]) - when(lines[start])).total_seconds() * 1000))
PYTHON
}

# The median of the numbers on standard input.
median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The two programs take turns, so a change in the machine's load meets both.
declare -A programs=([setup]=$instfiles [reference]=$refextract)
names=(setup reference)
[ -z "$robot" ] || names+=(window)
for name in "${names[@]}"; do
  : >"$work/$name.txt"
done
for ((i = 0; i < runs; i++)); do
  for name in "${names[@]}"; do
    if [ "$name" = window ]; then
      line=$(run_window "$(awk -v ms="$(tail -n 1 "$work/setup.txt" |
        sed -n 's/.*files_ms=\([0-9]*\).*/\1/p')" 'BEGIN { printf "%.1f", 2 + ms * 4 / 1000 }')")
    else
      line=$(run "${programs[$name]}")
    fi
    [ -n "$line" ] || { echo "$name: no figures" >&2; exit 1; }
    echo "$line" >>"$work/$name.txt"
  done
done
# One figure of every run of `name`.
figures() {
  sed -n "s/.*$2=\([0-9]*\).*/\1/p" "$work/$1.txt"
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'
}
declare -A ms cpu kib
for name in setup reference; do
  ms[$name]=$(figures "$name" files_ms | median)
  cpu[$name]=$(figures "$name" cpu_ms | median)
  kib[$name]=$(figures "$name" peak_kib | median)
  echo "$name: median ${ms[$name]} ms (cpu ${cpu[$name]} ms)," \
    "peak working set ${kib[$name]} KiB (runs: $(figures "$name" files_ms | tr '\n' ' '))"
done
echo "ratio setup/reference: $(ratio "${ms[setup]}" "${ms[reference]}")" \
  "(cpu $(ratio "${cpu[setup]}" "${cpu[reference]}"))"
if [ -n "$robot" ]; then
  ms[window]=$(figures window files_ms | median)
  echo "SETUP.EXE with its window: median ${ms[window]} ms" \
    "(runs: $(figures window files_ms | tr '\n' ' '))"
  echo "ratio SETUP.EXE/reference: $(ratio "${ms[window]}" "${ms[reference]}")"
fi
rm -rf "$work"
