#!/usr/bin/env bash
# Runs the wizard's tests posing as a Windows before 4, where the group list
# comes from Program Manager.
#   group_list_test.sh own  TEST_EXE PROGMAN_EXE   with qzprogman.exe
#   group_list_test.sh none TEST_EXE PROGMAN_EXE   with no Program Manager
# Both switch the prefix to Wine's null graphics driver first: under X,
# Wine's explorer would serve "PROGMAN" itself.
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"
mode=${1:?own or none}
exe=${2:?test exe}
progman=${3:?qzprogman.exe}

qz_reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /d null || exit 1
case $mode in
own) QZ_PROGMAN_EXE=$(qz_win_path "$progman") qz_wine "$exe" ;;
none) qz_wine "$exe" ;;
*)
  echo "group_list_test: unknown mode '$mode'" >&2
  exit 2
  ;;
esac
