#!/usr/bin/env bash
# A long fuzzing campaign of one target:
#   scripts/fuzz.sh TARGET MINUTES
# TARGET is setup_info, file_data, undo_log, single_file, setup_info_struct,
# file_data_struct, undo_log_struct or manifest.  Builds the fuzz preset's
# target, writes fresh seeds, then fuzzes (at the lowest priority) into
# build/fuzz/campaign/TARGET, which the next campaign goes on from.  Crashing
# inputs land in build/fuzz/campaign/TARGET-crashes/.  Ends with the edges
# covered and the inputs run; the exit code is the fuzzer's (0: clean).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 2 || ! $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 TARGET MINUTES" >&2
  exit 2
fi
target=$1
minutes=$2
if [[ ! -f fuzz/fuzz_$target.cpp ]]; then
  echo "$0: no fuzz target $target (see fuzz/fuzz_*.cpp)" >&2
  exit 2
fi

build=build/fuzz
[[ -f $build/CMakeCache.txt ]] || cmake --preset fuzz >/dev/null
nice -n 19 cmake --build $build -j2 --target qz_fuzz_seeds "qz_fuzz_$target"

campaign=$build/campaign
seeds=$campaign/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$campaign/$target" "$campaign/$target-crashes"
(cd "$seeds" && mkdir -p setup_info file_data undo_log single_file setup_info_struct file_data_struct \
  undo_log_struct manifest)
"$build/fuzz/qz_fuzz_seeds" "$seeds" examples

log=$campaign/$target.log
set +e
nice -n 19 "$build/fuzz/qz_fuzz_$target" \
  -max_total_time=$((minutes * 60)) -timeout=10 -malloc_limit_mb=64 -rss_limit_mb=1024 \
  -max_len=16384 -print_final_stats=1 -dict="fuzz/${target%_struct}.dict" \
  -artifact_prefix="$campaign/$target-crashes/" \
  "$campaign/$target" "$seeds/$target" 2>&1 | tee "$log" | grep -E '^#[0-9]+ +(pulse|DONE)|ERROR|SUMMARY'
status=${PIPESTATUS[0]}
set -e

edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | cut -d' ' -f2)
echo "$target: ${minutes} min, ${edges:-?} edges, ${runs:-?} inputs, exit code $status (log: $log)"
exit "$status"
