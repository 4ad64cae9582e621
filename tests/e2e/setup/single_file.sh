#!/usr/bin/env bash
# The loader of a single setup file on files it must refuse and on setups
# that end early: the right box or none, the exit code of setup passed
# through, and nothing left in the temporary folders.
#   single_file.sh ROBOT SETUP_EXE QZSETUP_EXE LOADER_EXE CASE
# CASE:
#   cut           the last 1000 bytes missing: "incomplete", exit code 1
#   flip-setup    one byte of the setup program changed: "damaged", 1
#   flip-data     one byte of the file data changed: "damaged", 1
#   no-temp       the temporary folder does not exist: the loader's own box
#                 naming the directory it could not make, 1
#   refused       setup itself refuses this Windows: its box, its code 1
#   cancel        the wizard left at the exit question: setup's code 1602
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3 loader=$4 case=$5
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)

min_nt='min_nt_version = "3.51"'
[ "$case" = refused ] && min_nt='min_nt_version = "10.51"'  # more than any Wine poses as
cat >"$work/setup.toml" <<TOML
[setup]
product_name = "单文件产品"
min_windows_version = "4.0"
$min_nt

[[files]]
source = "payload.bin"
dest_path = "{app}\\\\PAYLOAD.BIN"
TOML
head -c 200000 /dev/urandom >"$work/payload.bin"
build_setup_from "$qzsetup" "$work/setup.toml" 'C:\dl' --setup-exe "$(qz_win_path "$setup_exe")" \
  --loader "$(qz_win_path "$loader")" --single-file ONE.EXE
file=$drive_c/dl/ONE.EXE
[ -f "$file" ] || fail "no single file built"

# u32 OFFSET: the little-endian number at OFFSET of the trailer.
u32() {
  od -An -tu4 -j $(($(stat -c %s "$file") - 64 + $1)) -N4 "$file" | tr -d ' '
}
# flip AT: changes one byte of the file.
flip() {
  local byte
  byte=$(od -An -tu1 -j "$1" -N1 "$file" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$file" bs=1 seek="$1" conv=notrunc status=none
}

incomplete='安装程序文件不完整，可能没有完全下载。请索取一个新的程序拷贝。'
damaged='安装程序文件已经破损。请索取一个新的程序拷贝。'
box() {
  printf 'timeout 30\nwait-window caption="安装" class=#32770 text="%s"\nclick id=1\nwait-exit code=1\n' "$1"
}
case $case in
cut)
  truncate -s -1000 "$file"
  box "$incomplete" >"$work/scenario"
  ;;
flip-setup)
  flip $(($(u32 12) + $(u32 16) / 2))
  box "$damaged" >"$work/scenario"
  ;;
flip-data)
  flip $(($(u32 24) + $(u32 28) - 10))
  box "$damaged" >"$work/scenario"
  ;;
no-temp)
  for name in TEMP TMP; do
    qz_reg_add 'HKCU\Environment' /v "$name" /t REG_SZ /d 'C:\no-such-folder'
  done
  printf '%s\n' 'timeout 30' \
    'wait-window caption="安装" class=#32770 text~="安装程序不能建立目录\"C:\\no-such-folder\\qzl-"' \
    'click id=1' 'wait-exit code=1' >"$work/scenario"
  ;;
refused)
  printf '%s\n' 'timeout 30' 'wait-window class=#32770 text="这个程序要求Windows NT版本10.51或更新。"' 'click id=1' \
    'wait-exit code=1' >"$work/scenario"
  ;;
cancel)
  cat >"$work/scenario" <<'SCENARIO'
timeout 30
wait-window class=TWizardForm caption=欢迎
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602
SCENARIO
  ;;
*)
  echo "single_file: unknown case '$case'" >&2
  exit 2
  ;;
esac
run_robot "$robot" "$work/scenario" 'C:\dl\ONE.EXE'
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"

expect_no_temp_dir
leftover=$(find "$drive_c" -maxdepth 6 -name 'qzl-*.tmp' 2>/dev/null)
[ -z "$leftover" ] || fail "the loader left: $leftover"
[ ! -e "$drive_c/单文件产品" ] || fail "something was installed"
echo "ok: single file $case"
