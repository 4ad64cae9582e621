#!/usr/bin/env bash
# The loader's form of the command line: "/SL file offset 0" with the setup
# information at byte 1000 of a larger file, other bytes before and after
# it, and no SETUP.0 beside the program.  Setup must read it from there and
# show its background window; ending it at the exit question leaves nothing.
#   sl_offset.sh ROBOT SETUP_EXE QZSETUP_EXE
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

drive_c=$(qz_drive_c)
cat >"$work/setup.toml" <<'TOML'
[setup]
product_name = "偏移产品"
min_windows_version = "4.0"
min_nt_version = "3.51"
TOML
build_setup_from "$qzsetup" "$work/setup.toml" 'C:\built'
[ -f "$drive_c/built/SETUP.0" ] || fail "no SETUP.0 built"

# 1000 bytes of something else first (a lost seek reads them and fails the
# signature), the setup information, then bytes that belong to no block.
mkdir -p "$drive_c/setup" "$drive_c/packed"
cp "$setup_exe" "$drive_c/setup/SETUP.EXE"
{
  head -c 1000 /dev/zero | tr '\0' 'x'
  cat "$drive_c/built/SETUP.0"
  head -c 777 /dev/zero | tr '\0' '\377'
} >"$drive_c/packed/data.bin"
[ "$(head -c 1008 "$drive_c/packed/data.bin" | tail -c 8)" = $'i109-32\x1a' ] ||
  fail "the signature is not at byte 1000"

cat >"$work/scenario" <<'SCENARIO'
wait-window class=TMainForm caption="安装 - 偏移产品"
close
wait-window caption="退出安装" class=#32770
click id=6
wait-exit code=1602
SCENARIO
run_robot "$robot" "$work/scenario" 'C:\setup\SETUP.EXE' /SL 'C:\packed\data.bin' 1000 0
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"

expect_no_temp_dir
echo "ok"
