#!/usr/bin/env bash
# Runs a test program that talks to Program Manager in the test's prefix.
#   progman_run.sh own  TEST_EXE PROGMAN_EXE [ARGS...]   against qzprogman.exe
#   progman_run.sh none TEST_EXE PROGMAN_EXE [ARGS...]   with no Program Manager
# ARGS go to the test program.  Both switch the prefix to Wine's null
# graphics driver first: under X, Wine's explorer would serve "PROGMAN"
# itself (and answer the broadcast before qzprogman.exe, or be there when
# none should be).
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"
mode=${1:?own or none}
exe=${2:?test exe}
progman=${3:?qzprogman.exe}
shift 3

qz_reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /d null || exit 1
case $mode in
own) QZ_PROGMAN_EXE=$(qz_win_path "$progman") qz_wine "$exe" "$@" ;;
none) qz_wine "$exe" "$@" ;;
*)
  echo "progman_run: unknown mode '$mode'" >&2
  exit 2
  ;;
esac
