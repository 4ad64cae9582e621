#!/usr/bin/env bash
# A scenario that must fail, and what the robot must say about it.
#   robot_failure.sh ROBOT MSGBOX CASE
# Each case gives the scenario, the program's arguments, the robot's exit
# code and lines its stderr must hold (fixed strings).
set -uo pipefail
robot=$1 msgbox=$2 case=$3
# shellcheck source=tests/e2e/e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

args=()
case $case in
wrong-text)
  scenario=$E2E_DIR/wrong_text.scenario
  rc=1
  want=(
    'FAIL at line 4: expect id=0xFFFF text="是否退出安装?" timeout=1'
    'expected text="是否退出安装?", actual text="是否继续安装?"'
    'the program shows:'
    'class="#32770" caption="安装"'
    'control id=6 class="Button" text="是(&Y)"'
    'terminated the program'
  ) ;;
timeout)
  scenario=$E2E_DIR/never_window.scenario
  rc=1
  want=(
    'FAIL at line 5: wait-window caption="不存在的窗口"'
    'timed out after 2 s waiting for a window with caption="不存在的窗口"'
    'control id=0xffff class="Static" text="是否继续安装?"'
    'terminated the program'
  ) ;;
program-exits)
  # qzmsgbox exits with 100 at once on an unknown option.
  scenario=$E2E_DIR/msgbox_yes.scenario
  args=(--no-such-option x)
  rc=1
  want=(
    'FAIL at line 2: wait-window caption="安装" class=#32770'
    'the program exited (code 100) while waiting for a window with caption="安装" class="#32770"'
    'the program has exited and shows no window'
  ) ;;
syntax)
  scenario=$work/bad.scenario
  printf 'wait-window caption="安装"\nclick id=6 via=mouse\n' >"$scenario"
  rc=2
  want=('bad.scenario: line 2: click: unknown via='"'"'mouse'"'") ;;
no-program)
  # The robot cannot do its work at all: a code of its own.
  scenario=$E2E_DIR/msgbox_yes.scenario
  msgbox=$work/missing.exe
  rc=3
  want=("qzrobot: cannot start $work/missing.exe: error 2") ;;
*)
  echo "robot_failure: unknown case $case" >&2
  exit 2 ;;
esac

run_robot "$robot" "$scenario" "$msgbox" "${args[@]}"
[ "$robot_rc" -eq "$rc" ] || fail "robot exit code $robot_rc, expected $rc"
for line in "${want[@]}"; do
  expect_text "$work/err" "$line"
  expect_text "$work/transcript" "$line"
done
if [ "$rc" -eq 1 ]; then
  expect_text "$work/out" "qzrobot: FAIL"
fi
# The transcript is UTF-8 with LF line ends only.
if grep -q $'\r' "$work/out"; then fail "CR in the transcript"; fi
iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null || fail "the transcript is not UTF-8"
echo "robot_failure $case: ok"
