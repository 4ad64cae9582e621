#!/usr/bin/env bash
# Benchmark of the builder: `qzsetup build` of a product of about 200 MB
# (scripts/bench_payload.py: Windows programs and documentation taken from
# the system, or generated ones where those are missing) against makensis
# with zlib (Debian's nsis) packing the same files, the usual tool of the
# trade, as a yardstick.
#
#   scripts/bench-build.sh [SCALE [QZSETUP [BUILD OPTIONS...]]]
#
# SCALE (default 1) takes that part of the payload's files.  QZ_BENCH_KIND
# (system, synthetic or auto, the default: system where it can be made)
# chooses the payload.  QZSETUP defaults to the release build
# (build/release/tools/qzsetup/qzsetup, built here when missing); the
# sanitizer build of the tests would measure the sanitizers.  Both programs
# use their defaults (qzsetup: its default level, one thread per processor,
# unless BUILD OPTIONS such as --level 9 say otherwise; makensis: zlib, not
# solid), run alike under `nice -n 19` and take turns, 5 runs each
# (QZ_BENCH_RUNS).  Prints for each the median wall time, its throughput,
# the median processor time (user and system, of every thread), the peak
# resident memory and the output size, then the ratios.  On a machine that
# others share, wall times follow their load; the processor times do not,
# and with both processors free qzsetup's wall time comes near half of its
# processor time.  Sizes compare the data: the setup files without
# SETUP.EXE against the installer less an installer of no files.  Not part
# of the default test run (ctest label bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${1:-${QZ_BENCH_SCALE:-1}}
qzsetup=${2:-$root/build/release/tools/qzsetup/qzsetup}
shift $(($# > 2 ? 2 : $#))
runs=${QZ_BENCH_RUNS:-5}

if [ ! -x "$qzsetup" ]; then
  echo "== building the release preset for $qzsetup"
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release)
fi
command -v makensis >/dev/null || { echo "bench-build: makensis missing (Debian nsis)" >&2; exit 1; }

work=$root/build/bench-build
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/bench_payload.py" "$work/product" --scale "$scale" \
  --kind "${QZ_BENCH_KIND:-auto}" |
  tee "$work/payload.txt"
payload=$(find "$work/product/files" -type f -printf "%s\n" | awk "{ s += \$1 } END { print s }")
files=$(find "$work/product/files" -type f | wc -l)

# The same files for makensis, each to the same folder as in the manifest.
nsis_header() {
  echo 'Name "Bench"'
  echo "OutFile \"$1\""
  echo 'InstallDir "$PROGRAMFILES\Bench"'
  echo 'RequestExecutionLevel user'
  echo 'SetCompressor zlib'
  echo 'Section'
}
{ nsis_header empty.exe; echo 'SectionEnd'; } >"$work/product/empty.nsi"
(cd "$work/product" && makensis -V1 empty.nsi >/dev/null)
{
  nsis_header bench.exe
  sed -n 's/^source = "files\/\(.*\)"$/\1/p; s/^dest_path = "{app}\\\\\(.*\)\\\\[^\\]*"$/\1/p' \
    "$work/product/setup.toml" | paste - - | sed 's/\\\\/\\/g' | sort -k2,2 -s |
    awk -F'\t' '$2 != dir { print "SetOutPath \"$INSTDIR\\" $2 "\""; dir = $2 }
                { print "File \"files/" $1 "\"" }'
  echo 'SectionEnd'
} >"$work/product/bench.nsi"

# measure NAME COMMAND...: one run; prints the elapsed milliseconds, the
# peak resident KiB and the processor milliseconds, keeps the program's
# output in NAME.out.
measure() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  nice -n 19 /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" >"$work/$name.out" 2>&1 ||
    { cat "$work/$name.out" >&2; return 1; }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(awk '{ printf "%d %d", $1, ($2 + $3) * 1000 }' "$work/rss")"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

: >"$work/qzsetup.txt"
: >"$work/makensis.txt"
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/out"
  measure qzsetup "$qzsetup" build "$work/product/setup.toml" -o "$work/out" "$@" \
    >>"$work/qzsetup.txt"
  rm -f "$work/product/bench.exe"
  (cd "$work/product" && measure makensis makensis -V1 bench.nsi) >>"$work/makensis.txt"
done
summary=$(sed -n 's/^ *\(compressed with .*\)/\1/p' "$work/qzsetup.out")
declare -A ms kib cpu size
size[qzsetup]=$(cat "$work/out"/SETUP.* | wc -c)
size[makensis]=$(($(stat -c %s "$work/product/bench.exe") - $(stat -c %s "$work/product/empty.exe")))
echo "payload: $files files, $payload bytes (scale $scale, $(cut -d, -f1 "$work/payload.txt" |
  sed 's/^payload: //')); qzsetup ${*:+$* }$(echo $summary)"
echo "makensis: $(makensis -VERSION), zlib, an installer of no files is $(stat -c %s \
  "$work/product/empty.exe") bytes"
for name in qzsetup makensis; do
  ms[$name]=$(cut -d' ' -f1 "$work/$name.txt" | median)
  kib[$name]=$(cut -d' ' -f2 "$work/$name.txt" | median)
  cpu[$name]=$(cut -d' ' -f3 "$work/$name.txt" | median)
  echo "$name: median ${ms[$name]} ms ($(awk -v b="$payload" -v t="${ms[$name]}" \
    'BEGIN { printf "%.1f", b / 1048576 / (t / 1000) }') MiB/s), processor ${cpu[$name]} ms," \
    "peak ${kib[$name]} KiB, data ${size[$name]} bytes" \
    "(runs: $(cut -d' ' -f1 "$work/$name.txt" | tr '\n' ' '))"
done
awk -v qm="${ms[qzsetup]}" -v nm="${ms[makensis]}" -v qs="${size[qzsetup]}" \
  -v ns="${size[makensis]}" -v qc="${cpu[qzsetup]}" -v nc="${cpu[makensis]}" 'BEGIN {
    printf "throughput qzsetup/makensis: %.2fx (wall), %.2fx (processor time); " \
      "size qzsetup/makensis: %.1f%%\n", nm / qm, nc / qc, 100 * qs / ns }'
