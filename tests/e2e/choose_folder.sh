#!/usr/bin/env bash
# ChooseFolder through the test program qzchoosefolder, driven by the robot:
#   choose_folder.sh ROBOT CHOOSEFOLDER ok|cancel|shell-cancel
# Under Windows before 4 (nt351) the select-directory dialog opens at C:\e2e
# (a Chinese-named tree below it); the program writes "OK path" or
# "CANCEL path".  With QZ_UPDATE_SCREENSHOTS=1 the dialog's screenshot is
# copied to docs/screenshots.
set -uo pipefail
robot=$1 program=$2 case=$3
# shellcheck source=tests/e2e/e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

mkdir -p "$WINEPREFIX/drive_c/e2e/一级/二级" "$WINEPREFIX/drive_c/e2e/乙"
run_robot "$robot" "$E2E_DIR/choose_folder_$case.scenario" "$program" 'C:\e2e' \
  --out "$(qz_win_path "$work/result")"
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
actual=$(iconv -f GBK -t UTF-8 "$work/result") || fail "no result file"
case $case in
ok) expected='OK C:\不存在\目录' ;;
cancel | shell-cancel) expected='CANCEL C:\e2e' ;;
esac
[ "$actual" = "$expected" ] || fail "result: '$actual', expected '$expected'"
if [ "$case" = ok ]; then
  shot=$WINEPREFIX/drive_c/e2e/seldir.png
  size=$(identify -format '%wx%h' "$shot") || fail "no screenshot"
  echo "screenshot $size"
  if [ "${QZ_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
    cp "$shot" "$QZ_SOURCE_DIR/docs/screenshots/seldir_nt351.png"
  fi
fi
echo "choose folder $case: ok"
