#!/usr/bin/env bash
# The control actions of the robot on qzmsgbox's controls window; the
# program writes the final states of its controls to a file.
#   controls.sh ROBOT MSGBOX
set -uo pipefail
robot=$1 msgbox=$2
# shellcheck source=tests/e2e/e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

run_robot "$robot" "$E2E_DIR/controls.scenario" "$msgbox" --controls "$(qz_win_path "$work/states")"
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
actual=$(iconv -f GBK -t UTF-8 "$work/states") || fail "no states file"
expected='name=张三 & Co
desktop-icon=yes
setup=custom
language=English
component=帮助文件'
[ "$actual" = "$expected" ] || fail "states of the controls:
$actual
expected:
$expected"
echo "controls: ok"
