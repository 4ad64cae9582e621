#!/usr/bin/env bash
# Runs the Program Manager records of the undo playback in the test's prefix.
#   undo_progman_test.sh own  TEST_EXE PROGMAN_EXE   against qzprogman.exe
#   undo_progman_test.sh none TEST_EXE PROGMAN_EXE   with no Program Manager
# Both switch the prefix to Wine's null graphics driver first: under X,
# Wine's explorer would serve "PROGMAN" itself (and answer the broadcast
# before qzprogman.exe, or be there when none should be).
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"
mode=${1:?own or none}
exe=${2:?test exe}
progman=${3:?qzprogman.exe}

qz_reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /d null || exit 1
case $mode in
own)
  QZ_PROGMAN_EXE=$(qz_win_path "$progman") qz_wine "$exe" --gtest_filter='UndoProgmanTest.*'
  ;;
none) qz_wine "$exe" --gtest_filter='UndoProgmanTest.*:-*ItemsGoAndOnlyEmptyGroupsFollow' ;;
*)
  echo "undo_progman_test: unknown mode '$mode'" >&2
  exit 2
  ;;
esac
