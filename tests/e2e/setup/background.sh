#!/usr/bin/env bash
# A good setup shows its background window: the caption "安装 - " + product,
# the gradient of its background colour, the About item and the exit
# question (No keeps setup, Yes ends it), and leaves no temporary directory.
#   background.sh ROBOT SETUP_EXE QZSETUP_EXE
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

drive_c=$(qz_drive_c)
cat >"$work/setup.toml" <<'TOML'
[setup]
product_name = "测试产品"
footer_text = "页脚文字"
background_color = "#0000FF"
min_windows_version = "4.0"
min_nt_version = "3.51"
TOML
build_setup_from "$qzsetup" "$work/setup.toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")"
[ -f "$drive_c/setup/SETUP.0" ] && [ -f "$drive_c/setup/SETUP.EXE" ] || fail "no setup built"

# A loaded machine starts and paints late: generous waits, and the picture
# taken a while after the window appeared.
cat >"$work/scenario" <<SCENARIO
timeout 30
wait-window class=TMainForm caption="安装 - 测试产品"
sleep 3
screenshot file=$work/background.png
syscommand id=9999
wait-window caption="关于安装程序" class=#32770
expect id=0xFFFF text=""
click id=1
wait-gone
wait-window class=TMainForm
close
wait-window caption="退出安装" class=#32770
expect id=0xFFFF text~="安装尚未完成. 如果你现在退出, 程序将不会被安装."
click id=7
wait-gone
wait-window class=TMainForm caption="安装 - 测试产品"
close
wait-window caption="退出安装" class=#32770
click id=6
wait-exit code=1602
SCENARIO
run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE'
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"

expect_no_temp_dir

# The gradient: down one column of the window, the pure-blue background
# shows all 63 bands, blue 255, 251, ... 7 from top to bottom, with red and
# green 0.  (Pixels of the caption bar and the texts are other colours.)
png=$work/background.png
[ -f "$png" ] || fail "no screenshot"
width=$(identify -format '%w' "$png")
column=$(convert "$png" -crop "1x+$((width * 7 / 8))+0" +repage -depth 8 txt:- |
  sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p')
bands=0 last=256
for rgb in $column; do
  [ "${rgb:0:4}" = "0000" ] || continue
  blue=$((16#${rgb:4:2}))
  [ $(((255 - blue) % 4)) -eq 0 ] && [ "$blue" -ge 7 ] || continue
  [ "$blue" -le "$last" ] || fail "gradient: blue rises from $last to $blue"
  [ "$blue" -eq "$last" ] || bands=$((bands + 1))
  last=$blue
done
[ "$bands" = "63" ] || fail "gradient: expected 63 bands of blue 255..7 from top to bottom, got '$bands'"
echo "ok: background, About, exit question, gradient"
