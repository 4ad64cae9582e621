#!/usr/bin/env bash
# The wizard of a setup, walked by the robot.
#   wizard.sh ROBOT SETUP_EXE QZSETUP_EXE CASE
# CASE:
#   walk    the sample setup from welcome to ready and back: every step's
#           texts, Back and Next, the licence answered No (the exit question,
#           declined) and Yes, the existing program groups in sorted order;
#           screenshots of every step (copied to QZ_SCREENSHOT_DIR when set)
#   skip    a setup without licence, information texts, folder or group
#           step: Next on welcome goes to ready and Back returns; closing
#           asks whether to leave (No stays, Yes ends setup)
#   skip-dir  a setup of its own folder whose directory step is turned
#           off, started with /DIR= and /LOG=: Next on welcome goes to
#           ready, the files go to the setup's own folder, not to /DIR=,
#           and the run log says why /DIR= was ignored
#   params  /DIR= and /GROUP= prefilled; a refused directory; the
#           existing-directory question (No stays, Yes goes on); a refused
#           group name
#   space   the not-enough-space question on a small tmpfs drive (No stays,
#           Yes goes on); skipped where mounting is not permitted
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3 case=$4
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)

# build_setup TOML: the setup of TOML in C:\setup.
build_setup() {
  rm -rf "$drive_c/setup"
  build_setup_from "$qzsetup" "$1" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")"
}

# The words that depend on the shell generation.
if [ "$QZ_WINVER" = nt351 ]; then
  location=路径 iconplace="Program Manager"
else
  location=目录 iconplace=开始菜单
fi
click_hint='单击\"下一步\"继续, 或者\"取消\"退出安装.'
exit_question='安装尚未完成. 如果你现在退出, 程序将不会被安装.\r\n\r\n你可以在其他时候再次运行安装程序以完成安装.\r\n\r\n退出安装?'
shots=$work/shots
mkdir -p "$shots"

case $case in
walk)
  build_setup "$QZ_SOURCE_DIR/examples/sample/setup.toml"
  # Existing groups, made in an order the list must not keep: folders of
  # the programs folder.  Posing as NT 3.51 the list comes from Program
  # Manager instead (here Wine's own, which reports the groups it found when
  # it started), so these folders must not show there.
  programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  for g in zeta "Beta Games" Alpha; do mkdir -p "$programs/$g"; done
  : >"$programs/Shortcut.lnk"
  cat >"$work/scenario" <<SCENARIO
wait-window class=TWizardForm caption=欢迎
expect label~="下一步" text="&N下一步>>"
expect label="取消" text="取消"
sleep 0.5
screenshot file=$shots/1-welcome.png
click label~="下一步"
wait-window class=TWizardForm caption=授权协议书
expect class=TLabel label~="请认真阅读" text="请认真阅读以下授权协议书。使用滚动条或按翻页键以浏览协议书的其余部分."
expect class=TLabel label~="你接受上述" text="你接受上述授权协议书的所有条款吗?如果你选择\"否\"，安装程序将会关闭。要安装 示例软件，你必须接受这份协议书."
expect class=Edit nth=3 text~="示例软件许可协议\r\n\r\n请仔细阅读以下条款。"
expect label="<<B返回" text="<<&B返回"
expect label="Y是" text="&Y是"
expect label="N否" text="&N否"
sleep 0.5
screenshot file=$shots/2-license.png
click label="N否"
wait-window caption=退出安装 class=#32770
expect id=0xFFFF text="$exit_question"
click id=7
wait-gone
wait-window class=TWizardForm caption=授权协议书
click label="Y是"
wait-window class=TWizardForm caption=产品信息
expect class=TLabel label~="请在继续之前" text="请在继续之前阅读以下重要信息."
expect class=TLabel label~="当你准备好" text="当你准备好继续安装,请击\"下一步\"."
expect class=Edit nth=4 text~="安装前须知"
sleep 0.5
screenshot file=$shots/3-info-before.png
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
expect class=TLabel label~="选择你愿意" text="选择你愿意安装程序把 示例软件 安装到的${location}:"
expect class=Edit nth=1 text="C:\\\\示例软件"
expect class=ComboBox selected~="c:"
expect class=TLabel label~="此软件要求" text="此软件要求至少 0.1 MB 的磁盘空间."
expect class=TLabel text="$click_hint"
sleep 0.5
screenshot file=$shots/4-select-dir.png
click label="<<B返回"
wait-window class=TWizardForm caption=产品信息
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window class=TWizardForm caption=选择程序组
expect class=TLabel label~="安装程序会加入" text="安装程序会加入程序的图标到以下 ${iconplace} 组."
expect class=Edit nth=2 text="示例软件"
expect class=Button label="不要建立任何图标" checked=no
sleep 0.5
screenshot file=$shots/5-select-group.png
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
expect class=TLabel label~="安装程序现在" text="安装程序现在准备开始安装 示例软件 到你的计算机.\r\n\r\n单击\"安装\"以继续安装程序,或者单击\"返回\",如果你想复查或改变某些设置."
expect label="I安装" text="&I安装"
sleep 0.5
screenshot file=$shots/6-ready.png
click label="<<B返回"
wait-window class=TWizardForm caption=选择程序组
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602
SCENARIO
  run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
  # The group list as the group step showed it: sorted, folders only.
  groups=$(grep -m1 -A40 'caption="选择程序组"' "$work/transcript" | grep -m2 'class="ListBox"' | tail -1 |
    sed -n 's/.*items=\[\(.*\)\].*/\1/p')
  if [ "$QZ_WINVER" = nt351 ]; then
    expected='"Administrative Tools","StartUp"'
  else
    expected='"Administrative Tools","Alpha","Beta Games","StartUp","zeta"'
  fi
  [ "$groups" = "$expected" ] || fail "group list: expected $expected, got $groups"
  case $groups in *Shortcut*) fail "a file is listed as a group: $groups" ;; esac
  if [ -n "${QZ_SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$QZ_SCREENSHOT_DIR/$QZ_WINVER"
    cp "$shots"/*.png "$QZ_SCREENSHOT_DIR/$QZ_WINVER/"
  fi
  ;;
skip)
  cat >"$work/setup.toml" <<'TOML'
[setup]
product_name = "精简"
min_nt_version = "3.51"
options = ["no_folder_step"]
TOML
  build_setup "$work/setup.toml"
  cat >"$work/scenario" <<SCENARIO
wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
expect class=TLabel label~="安装程序现在" text="安装程序现在准备开始安装 精简 到你的计算机.\r\n\r\n单击“安装”以继续安装程序。"
click label="<<B返回"
wait-window class=TWizardForm caption=欢迎
close
wait-window caption=退出安装 class=#32770
expect id=0xFFFF text="$exit_question"
click id=7
wait-gone
wait-window class=TWizardForm caption=欢迎
close via=sc-close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602
SCENARIO
  run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
  expect_no_temp_dir
  ;;
skip-dir)
  printf 'skipped step\r\n' >"$work/A.TXT"
  cat >"$work/setup.toml" <<'TOML'
[setup]
product_name = "跳过"
min_nt_version = "3.51"
options = ["own_app_folder", "no_folder_step"]
target_folder_name = "跳过"

[[files]]
source = "A.TXT"
dest_path = '{app}\A.TXT'
TOML
  build_setup "$work/setup.toml"
  cat >"$work/scenario" <<SCENARIO
wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
expect class=TLabel label~="安装程序现在" text="安装程序现在准备开始安装 跳过 到你的计算机.\r\n\r\n单击“安装”以继续安装程序。"
click label="I安装"
wait-window class=TWizardForm caption=安装完成 timeout=120
click label~="完成"
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE' '/DIR=C:\Elsewhere' '/LOG=C:\setup\setup.log'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
  cmp -s "$work/A.TXT" "$drive_c/跳过/A.TXT" || fail "A.TXT is not in the setup's own folder"
  [ ! -e "$drive_c/Elsewhere" ] || fail "the ignored /DIR= directory was made"
  iconv -f GBK -t UTF-8 "$drive_c/setup/setup.log" | tr -d '\r' >"$work/run.log" || fail "no run log"
  for line in "/DIR=C:\\Elsewhere ignored: the setup's directory step is turned off (option no_folder_step), it installs into its own folder" \
    'Destination directory: C:\跳过'; do
    grep -qF -- "$line" "$work/run.log" || fail "the run log lacks '$line': $(cat "$work/run.log")"
  done
  ;;
params)
  build_setup "$QZ_SOURCE_DIR/examples/sample/setup.toml"
  mkdir -p "$drive_c/exist"
  cat >"$work/scenario" <<SCENARIO
wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=授权协议书
click label="Y是"
wait-window class=TWizardForm caption=产品信息
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
expect class=Edit nth=1 text="C:\\\\exist"
set-text class=Edit nth=1 value="C:\\\\A:B"
click label~="下一步"
wait-window caption=Error class=#32770
expect id=0xFFFF text="目录名不能包括任何的以下字符在冒号后面:\r\n\r\n/ : * ? \" < > |"
click id=1
wait-gone
wait-window class=TWizardForm caption=选择目的路径
set-text class=Edit nth=1 value="  C:\\\\exist\\\\  "
click label~="下一步"
wait-window caption=路径已经存在 class=#32770
expect id=0xFFFF text="目录 C:\\\\exist 已经存在.\r\n\r\n你愿意安装到该目录并覆盖原来的程序吗?"
click id=7
wait-gone
wait-window class=TWizardForm caption=选择目的路径
expect class=Edit nth=1 text="C:\\\\exist"
click label~="下一步"
wait-window caption=路径已经存在 class=#32770
click id=6
wait-gone
wait-window class=TWizardForm caption=选择程序组
expect class=Edit nth=2 text="Spiele"
set-text class=Edit nth=2 value="   "
click label~="下一步"
wait-window caption=Error class=#32770
expect id=0xFFFF text="你必须输入一个组名."
click id=1
wait-gone
wait-window class=TWizardForm caption=选择程序组
expect class=Edit nth=2 text=""
set-text class=Edit nth=2 value="\\\\\\\\Games\\\\\\\\\\\\Cards\\\\"
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="<<B返回"
wait-window class=TWizardForm caption=选择程序组
expect class=Edit nth=2 text="Games\\\\Cards"
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602
SCENARIO
  run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE' '/DIR=C:\exist' '/GROUP=Spiele'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
  ;;
space)
  trap qz_small_drive_end EXIT
  if ! qz_small_drive S 1024; then
    echo "SKIP: cannot mount a small tmpfs here (needs the right to mount)"
    exit "$QZ_SKIP"
  fi
  head -c 3145728 /dev/zero >"$work/BIG.DAT"
  cat >"$work/setup.toml" <<'TOML'
[setup]
product_name = "大文件"
min_nt_version = "3.51"
options = ["own_app_folder"]
target_folder_name = "大文件"

[[files]]
source = "BIG.DAT"
dest_path = "{app}\\BIG.DAT"
TOML
  build_setup "$work/setup.toml"
  cat >"$work/scenario" <<SCENARIO
wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
expect class=TLabel label~="此软件要求" text="此软件要求至少 3.0 MB 的磁盘空间."
expect class=Edit nth=1 text="S:\\\\App"
click label~="下一步"
wait-window caption=没有足够的磁盘空间 class=#32770
expect id=0xFFFF text~="安装程序需要至少 3072 KB 可用控件以安装, 但选择的驱动器只有 "
expect id=0xFFFF text~=" KB 有效.\r\n\r\n你想无论如何继续吗?"
click id=7
wait-gone
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window caption=没有足够的磁盘空间 class=#32770
click id=6
wait-gone
wait-window class=TWizardForm caption=准备开始安装
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602
SCENARIO
  run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE' '/DIR=S:\App'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
  ;;
*)
  echo "wizard: unknown case '$case'" >&2
  exit 2
  ;;
esac
echo "ok: wizard $case"
