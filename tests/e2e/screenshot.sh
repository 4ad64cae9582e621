#!/usr/bin/env bash
# Screenshots of a window as PNG and BMP, checked from Linux: each image has
# the size of the window and shows more than a blank area.
#   screenshot.sh ROBOT MSGBOX
set -uo pipefail
robot=$1 msgbox=$2
# shellcheck source=tests/e2e/e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

# Moved away from the centre of the screen, where the message boxes of tests
# running at the same time on the same display appear.
cat >"$work/shot.scenario" <<SCENARIO
wait-window caption="控件测试"
move x=700 y=460
screenshot file="$work/window.png"
screenshot file="$work/window.bmp"
close via=sc-close
wait-exit code=2
SCENARIO

run_robot "$robot" "$work/shot.scenario" "$msgbox" --controls "$(qz_win_path "$work/states")"
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"

# The window's size as the robot reported it: "... rect=L,T,R,B size=WxH".
size=$(sed -n 's/^  window .*caption="控件测试" .* size=\([0-9]*x[0-9]*\)$/\1/p' "$work/out" | head -n1)
[ -n "$size" ] || fail "no window size in the transcript"
expect_text "$work/out" "saved $size+700+460 of the X display to $work/window.png"
for f in window.png window.bmp; do
  format=$(identify -format '%m %wx%h' "$work/$f") || fail "$f is no image"
  [ "$format" = "$(echo "${f##*.}" | tr "[:lower:]" "[:upper:]") $size" ] || fail "$f is '$format', expected size $size"
done
# A drawn window has many colours (text, frames, the caption bar); a blank
# or failed grab has one or two.
for f in window.png window.bmp; do
  colours=$(identify -format '%k' "$work/$f")
  [ "$colours" -ge 8 ] || fail "$f has only $colours colours"
done
echo "screenshot $size: ok"
