#!/usr/bin/env bash
# A start-up failure of the setup program: one error box with the exact
# text, then the program ends without a window and without leaving its
# temporary directory behind: exit code 1620 when the setup files are
# missing, damaged or cut short, else 1.
#   startup_failure.sh ROBOT SETUP_EXE CASE [QZSETUP_EXE]
# CASE: no-setup-0 | sl-missing-file | sl-bad-offset | bad-signature | bad-block | short-file
#       | no-temp-dir
#       | nt-refused | nt-too-old | win9x-refused | win9x-too-old (these build a
#       setup with QZSETUP_EXE and run in a prefix of the matching version)
set -uo pipefail
robot=$1 setup_exe=$2 case=$3 qzsetup=${4:-}
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

drive_c=$(qz_drive_c)
mkdir -p "$drive_c/setup"
cp "$setup_exe" "$drive_c/setup/SETUP.EXE"
signature=$'i109-32\x1a'
args=()
code=1620
caption=""
substring=0

# build_setup MIN_WINDOWS MIN_NT: a setup with these minimum versions in C:\setup.
build_setup() {
  printf '[setup]\nproduct_name = "版本"\nmin_windows_version = "%s"\nmin_nt_version = "%s"\n' \
    "$1" "$2" >"$work/setup.toml"
  qz_wine "$qzsetup" build "$(qz_win_path "$work/setup.toml")" -o 'C:\setup' \
    --setup-exe "$(qz_win_path "$setup_exe")" </dev/null >"$work/build.out" 2>&1 || fail "qzsetup build: $(cat "$work/build.out")"
}

case $case in
no-setup-0)
  text="文件 SETUP.0 缺少在安装目录。请纠正错误或索取一个新的程序拷贝。"
  caption="Error"
  ;;
sl-missing-file)
  args=(/SL 'C:\setup\none.bin' 0 0)
  text="File not found."
  ;;
sl-bad-offset)
  printf '%s' "$signature" >"$drive_c/setup/data.bin"
  args=(/SL 'C:\setup\data.bin' 12x 0)
  text="'12x' is not a valid integer value."
  code=1
  ;;
bad-signature)
  printf 'i109-33\x1a%0100d' 0 >"$drive_c/setup/SETUP.0"
  text="安装程序文件已经破损，或与这个安装版本不兼容。请纠正错误或索取一个新的程序拷贝。"
  caption="Error"
  ;;
bad-block)
  # The signature is right; the header block's own check fails.
  { printf '%s' "$signature"; head -c 600 /dev/zero | tr '\0' '\377'; } >"$drive_c/setup/SETUP.0"
  text="安装程序文件已经破损。请索取一个新的程序拷贝。"
  caption="Error"
  ;;
short-file)
  printf 'i109' >"$drive_c/setup/SETUP.0"
  text="Read beyond end of file."
  ;;
no-temp-dir)
  # The temporary folder is /proc, where not even root can make a
  # directory.  Wine takes TMP and TEMP of new processes from the registry.
  build_setup 4.0 3.51
  qz_reg_add 'HKCU\Environment' /v TMP /d 'Z:\proc'
  qz_reg_add 'HKCU\Environment' /v TEMP /d 'Z:\proc'
  text='安装程序不能建立目录"Z:\proc\qz-'
  substring=1
  code=1
  ;;
nt-refused) # under NT 4.0
  build_setup 4.0 0
  text="这个程序不能运行于Windows NT."
  caption="Error"
  code=1
  ;;
nt-too-old) # under NT 3.51
  build_setup 4.0 4.0
  text="这个程序要求Windows NT版本4.0或更新。"
  caption="Error"
  code=1
  ;;
win9x-refused) # under Windows 95
  build_setup 0 4.0
  text="这个程序必须运行于Windows NT."
  caption="Error"
  code=1
  ;;
win9x-too-old) # under Windows 95
  build_setup 4.10 4.0
  text="这个程序要求Windows版本4.1或更新。"
  caption="Error"
  code=1
  ;;
*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac

scenario=$work/scenario
{
  op="="
  [ "$substring" -eq 1 ] && op="~="
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  if [ -n "$caption" ]; then
    echo "wait-window caption=\"$caption\" class=#32770 text$op\"$text\""
  else
    echo "wait-window class=#32770 text$op\"$text\""
  fi
  echo "click id=1"
  echo "wait-exit code=$code"
} >"$scenario"

run_robot "$robot" "$scenario" 'C:\setup\SETUP.EXE' "${args[@]}"
[ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
# No window but the box: the transcript shows no other window class.
if grep -E '^ *window ' "$work/transcript" | grep -vqF '#32770'; then
  fail "a window other than the box appeared"
fi
if [ "$case" = no-temp-dir ]; then
  # The text ends with a double quote, so no full stop is added.
  grep -qE 'text="安装程序不能建立目录\\"Z:\\\\proc\\\\qz-[0-9A-V]{5}\.tmp\\""$' \
    "$work/transcript" || fail "the box text is not the whole path in quotes"
fi
expect_no_temp_dir
echo "ok: $case"
