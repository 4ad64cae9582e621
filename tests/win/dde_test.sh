#!/usr/bin/env bash
# Runs the DDE client tests in the test's prefix.
#   dde_test.sh own  TEST_EXE PROGMAN_EXE   against qzprogman.exe
#   dde_test.sh wine TEST_EXE PROGMAN_EXE   against Wine's own Program Manager
# "own" switches the prefix to Wine's null graphics driver first: under X,
# explorer starts with the first window and serves "PROGMAN" itself, and a
# DDE client connects to whichever server answers its broadcast first.  With
# the null driver explorer cannot start, so qzprogman.exe is the only server
# (and, before it starts, there is none).
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"
mode=${1:?own or wine}
exe=${2:?test exe}
progman=${3:?qzprogman.exe}

case $mode in
own)
  qz_reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /d null || exit 1
  filter='DdeTest.*'
  ;;
wine) filter='WineProgmanTest.*' ;;
*)
  echo "dde_test: unknown mode '$mode'" >&2
  exit 2
  ;;
esac
QZ_PROGMAN_EXE=$(qz_win_path "$progman") qz_wine "$exe" --gtest_filter="$filter"
