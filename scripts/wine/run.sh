#!/usr/bin/env bash
# Runs one test in a fresh copy of a template prefix.
#   run.sh --dir WINE_DIR --winver VERSION [--name NAME] [--keep] -- COMMAND [ARGS...]
# COMMAND ending in .exe runs under Wine's loader for its processor; anything
# else (a test script) runs on Linux with WINEPREFIX, DISPLAY, QZ_WINE_DIR,
# QZ_SYSTEM_DIR, QZ_SOFTWARE_KEY and the Wine environment set, and can use the
# helpers of lib.sh.  The exit code of COMMAND is passed on.  The copy is
# removed afterwards unless the test failed or --keep was given.
#
# A test that needs 32-bit code (a 32-bit prefix, a 32-bit program, or a
# script of a tree whose programs are 32-bit: QZ_PROGRAM_BITS=32) is skipped
# with exit code 77 and the reason where this machine cannot run it.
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
arch=$(qz_prefix_arch "$template")
case $1 in
*.exe | *.EXE) bits=$(qz_exe_bits "$1") ;;
*) bits=${QZ_PROGRAM_BITS:-64} ;;
esac
if [ "$arch" = win32 ] || [ "$bits" = 32 ]; then
  reason=$(qz_no_32bit_reason)
  if [ -n "$reason" ]; then
    echo "run: skipped: $reason"
    exit 77
  fi
fi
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
qz_use_arch "$arch"
export WINEPREFIX=$prefix QZ_WINE_DIR=$dir QZ_WINVER=$ver
# Where the programs under test find the system: a 32-bit program in a 64-bit
# prefix has SysWOW64 as its system directory and sees
# HKLM\Software\Wow6432Node as HKLM\Software (WoW64).  Relative to drive C:,
# and as reg.exe of the prefix names it.
if [ "$arch" = win64 ] && [ "$bits" = 32 ]; then
  QZ_SYSTEM_DIR=windows/syswow64 QZ_SOFTWARE_KEY='HKLM\Software\Wow6432Node'
else
  QZ_SYSTEM_DIR=windows/system32 QZ_SOFTWARE_KEY='HKLM\Software'
fi
export QZ_SYSTEM_DIR QZ_SOFTWARE_KEY
if [ "$bits" = 32 ]; then QZ_WINE_PROGRAM=$QZ_WINE32; else QZ_WINE_PROGRAM=$QZ_WINE64; fi
export QZ_WINE_PROGRAM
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
    qz_wine "$@" 2>&1 | tee "$out"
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
