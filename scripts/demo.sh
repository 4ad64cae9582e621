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

# The furthest state so far: a Chinese message box of the test program,
# read, photographed and answered by the robot.
cat >"$demo/demo.scenario" <<'SCENARIO'
wait-window caption="安装" class=#32770
expect id=0xFFFF text="是否继续安装?"
screenshot file=SCREENSHOT
click id=6
wait-exit code=6
SCENARIO
sed -i "s|SCREENSHOT|$demo/screenshot.png|" "$demo/demo.scenario"

echo "== run: the UI robot drives the sample under Wine (Windows 10 prefix)"
scripts/wine/run.sh --dir "$wine_dir" --winver win10 --name demo -- \
  build/win64/tools/robot/qzrobot.exe --transcript "$demo/transcript.txt" \
  "$demo/demo.scenario" build/win64/tools/testprogs/qzmsgbox.exe
echo "== done: screenshot $demo/screenshot.png, transcript $demo/transcript.txt"
