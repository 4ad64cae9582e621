#!/usr/bin/env bash
# The main job: builds everything and runs the sample under Wine on a private
# X display, driven by the UI robot, showing the furthest state the product
# reaches.  The screenshot and the robot's transcript land in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
for p in host win64; do
  echo "== configure and build: $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p"
done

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
  --setup-exe build/win64/src/setup/SETUP.exe --uninstaller build/win64/src/uninst/DEDARU32.exe

# The furthest state so far: the setup program starts, loads the sample's
# setup information and shows its background window; the robot photographs
# it and leaves through the exit question.
cat >"$demo/demo.scenario" <<SCENARIO
wait-window class=TMainForm caption="安装 - 示例软件"
sleep 1
screenshot file=$demo/screenshot.png
close
wait-window caption="退出安装" class=#32770
click id=6
wait-exit code=0
SCENARIO

echo "== run: the sample setup under Wine (Windows 10 prefix), driven by the UI robot"
scripts/wine/run.sh --dir "$wine_dir" --winver win10 --name demo -- \
  build/win64/tools/robot/qzrobot.exe --transcript "$demo/transcript.txt" \
  "$demo/demo.scenario" "$demo/setup/SETUP.EXE"
echo "== done: screenshot $demo/screenshot.png, transcript $demo/transcript.txt"
