#!/usr/bin/env bash
# The main job: builds everything and runs the sample under Wine on a private
# X display, driven by the UI robot, showing the furthest state the product
# reaches.  The screenshot and the robot's transcript land in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
for p in host win64 win32; do
  echo "== configure and build: $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p"
done

# The shipped programs are the i686 ones (build/win32); where this machine
# runs no 32-bit code, the x86_64 build of the same sources stands in.
# shellcheck source=wine/lib.sh
. scripts/wine/lib.sh
reason=$(qz_no_32bit_reason)
if [ -z "$reason" ]; then
  programs=build/win32/src
  echo "== the shipped i686 programs (build/win32)"
else
  programs=build/win64/src
  echo "== the x86_64 programs (build/win64) stand in for the shipped ones: $reason"
fi

wine_dir=$root/build/win64/wine
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo"

scripts/wine/xvfb.sh start "$wine_dir"
trap 'scripts/wine/xvfb.sh stop "$wine_dir" >/dev/null' EXIT
scripts/wine/prefix.sh "$wine_dir" win10

# The sample product, built by the portable builder with the setup program
# beside it and the uninstaller among its files.
build/host/tools/qzsetup/qzsetup build examples/sample/setup.toml -o "$demo/setup" \
  --setup-exe $programs/setup/SETUP.exe --uninstaller $programs/uninst/DEDARU32.exe

# The sample installed as a user would: the robot walks the wizard,
# photographs the installation's finished step and leaves the README
# unopened; the installed files are listed afterwards.
cat >"$demo/demo.scenario" <<SCENARIO
timeout 30
wait-window class=TMainForm caption="安装 - 示例软件"
wait-window class=TWizardForm caption=欢迎
sleep 1
screenshot file=$demo/welcome.png
click label~="下一步"
wait-window class=TWizardForm caption=授权协议书
click label="Y是"
wait-window class=TWizardForm caption=产品信息
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window class=TWizardForm caption=选择程序组
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="I安装"
wait-window class=TWizardForm caption=产品信息 timeout=120
click label~="下一步"
wait-window class=TWizardForm caption=安装完成
sleep 1
screenshot file=$demo/screenshot.png
uncheck class=Button label~="README"
click label~="完成"
wait-exit code=0
SCENARIO

echo "== run: the sample setup under Wine (Windows 10 prefix), driven by the UI robot"
scripts/wine/run.sh --dir "$wine_dir" --winver win10 --name demo --keep -- \
  build/win64/tools/robot/qzrobot.exe --transcript "$demo/transcript.txt" \
  "$demo/demo.scenario" "$demo/setup/SETUP.EXE"
echo "== installed in the prefix build/win64/wine/runs/demo, folder C:\\示例软件:"
ls -l "$wine_dir/runs/demo/drive_c/示例软件"
echo "== done: screenshot $demo/screenshot.png, transcript $demo/transcript.txt"
