#!/usr/bin/env bash
# Runs one test in a fresh copy of a template prefix.
#   run.sh --dir WINE_DIR --winver VERSION [--name NAME] [--keep] -- COMMAND [ARGS...]
# COMMAND ending in .exe runs under wine64; anything else (a test script) runs
# on Linux with WINEPREFIX, DISPLAY, QZ_WINE_DIR and the Wine environment set,
# and can use the helpers of lib.sh.  The exit code of COMMAND is passed on.
# The copy is removed afterwards unless the test failed or --keep was given.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

dir= ver= name= keep=0
while [ $# -gt 0 ]; do
  case $1 in
  --dir) dir=$2; shift 2 ;;
  --winver) ver=$2; shift 2 ;;
  --name) name=$2; shift 2 ;;
  --keep) keep=1; shift ;;
  --) shift; break ;;
  *) echo "run: unknown option '$1'" >&2; exit 2 ;;
  esac
done
[ -n "$dir" ] && [ -n "$ver" ] && [ $# -gt 0 ] || {
  echo "usage: run.sh --dir WINE_DIR --winver VERSION [--name NAME] [--keep] -- COMMAND..." >&2
  exit 2
}
dir=$(cd "$dir" && pwd)
template=$dir/templates/$ver
if [ ! -f "$template.stamp" ]; then
  echo "run: no $ver template in $dir (run prefix.sh first)" >&2
  exit 2
fi
if [ ! -f "$dir/xvfb.display" ]; then
  echo "run: no X display in $dir (run xvfb.sh start first)" >&2
  exit 2
fi

name=${name:-$(basename "$1").$$}
prefix=$dir/runs/$name
rm -rf "$prefix"
mkdir -p "$dir/runs"
cp -a "$template" "$prefix"

qz_wine_env "$dir"
export WINEPREFIX=$prefix QZ_WINE_DIR=$dir QZ_WINVER=$ver
DISPLAY=$(cat "$dir/xvfb.display")
export DISPLAY
qz_wine_boot

case $1 in
*.exe | *.EXE)
  # Now and then Wine fails to start a program at all: it exits with an
  # error before the program wrote a byte.  A program that wrote nothing
  # and failed is started again, up to twice, and says so.
  out=$prefix.out
  for attempt in 1 2 3; do
    "$QZ_WINE" "$@" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    if [ $rc -eq 0 ] || [ -s "$out" ] || [ $attempt -eq 3 ]; then
      break
    fi
    echo "run: $(basename "$1") exited with $rc and wrote nothing; starting it again" >&2
  done
  rm -f "$out"
  ;;
*)
  "$@"
  rc=$?
  ;;
esac

qz_wine_shutdown
if [ $rc -eq 0 ] && [ $keep -eq 0 ]; then
  rm -rf "$prefix"
else
  echo "run: exit code $rc; prefix kept at $prefix" >&2
fi
exit $rc
