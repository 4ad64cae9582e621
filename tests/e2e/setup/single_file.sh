#!/usr/bin/env bash
# The loader of a single setup file on files it must refuse and on setups
# that end early: the right box or none, the exit code of setup passed
# through, and nothing left in the temporary folders.
#   single_file.sh ROBOT SETUP_EXE QZSETUP_EXE LOADER_EXE CASE
# CASE:
#   cut           the last 1000 bytes missing: "incomplete", exit code 1620
#   flip-setup    one byte of the setup program changed: "damaged", 1620
#   flip-data     one byte of the file data changed: "damaged", 1620
#   no-temp       the temporary folder does not exist: the loader's own box
#                 naming the directory it could not make, 1
#   refused       setup itself refuses this Windows: its box, its code 1
#   cancel        the wizard left at the exit question: setup's code 1602
#   silent-cut    "cut" with /S /LOG=: no box, 1620, the failure in the log
#   silent-no-temp "no-temp" with /S /LOG=: no box, 1, the log names the
#                 directory
#   signed        signed with osslsigncode and a certificate made here: the
#                 signature verifies, the inspector and the loader find the
#                 parts in front of it, /S installs; cut short, it is
#                 incomplete (1620)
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
  printf 'timeout 30\nwait-window caption="安装" class=#32770 text="%s"\nclick id=1\nwait-exit code=%s\n' \
    "$1" "${2:-1620}"
}
# run_quiet CODE ARGS...: the single file with /S, /DIR= and /LOG=; it must
# end by itself (a box would keep it waiting) with exit code CODE.
run_quiet() {
  local code=$1
  shift
  rm -f "$drive_c/dl/one.log"
  run_silent "$code" 'C:\dl\ONE.EXE' /S '/DIR=C:\单文件产品' '/LOG=C:\dl\one.log' "$@"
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
no-temp | silent-no-temp)
  for name in TEMP TMP; do
    qz_reg_add 'HKCU\Environment' /v "$name" /t REG_SZ /d 'C:\no-such-folder'
  done
  if [ "$case" = silent-no-temp ]; then
    run_quiet 1
    log_has "$drive_c/dl/one.log" 'Loader 0.1.0 started: ' \
      'Box "安装": 安装程序不能建立目录"C:\no-such-folder\qzl-' 'Answer: OK (unattended)' \
      'Setup could not start; exit code 1'
  else
    printf '%s\n' 'timeout 30' \
      'wait-window caption="安装" class=#32770 text~="安装程序不能建立目录\"C:\\no-such-folder\\qzl-"' \
      'click id=1' 'wait-exit code=1' >"$work/scenario"
  fi
  ;;
silent-cut)
  truncate -s -1000 "$file"
  run_quiet 1620
  log_has "$drive_c/dl/one.log" 'Loader 0.1.0 started: ' "Box \"安装\": $incomplete" \
    'Answer: OK (unattended)' 'Setup could not start; exit code 1620'
  ;;
signed)
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=QZ Test Vendor' \
    -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" \
    >"$work/openssl.out" 2>&1 || fail "no test certificate: $(cat "$work/openssl.out")"
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n '单文件产品' -h sha256 \
    -in "$file" -out "$work/signed.exe" >"$work/sign.out" 2>&1 || fail "signing: $(cat "$work/sign.out")"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" >"$work/verify.out" 2>&1 ||
    fail "the signature does not verify: $(cat "$work/verify.out")"
  [ $(($(stat -c %s "$work/signed.exe") - $(stat -c %s "$file"))) -gt 64 ] || fail "nothing appended"
  cp "$work/signed.exe" "$file"
  qz_wine "$qzsetup" inspect single 'C:\dl\ONE.EXE' </dev/null >"$work/inspect.out" 2>&1 ||
    fail "the inspector refuses the signed file: $(cat "$work/inspect.out")"
  grep -q '"certificates": {' "$work/inspect.out" || fail "no certificate table: $(cat "$work/inspect.out")"
  # The product has no folder of its own: its file goes to the Windows
  # directory.
  run_quiet 0
  cmp "$work/payload.bin" "$drive_c/windows/PAYLOAD.BIN" || fail "payload differs"
  log_has "$drive_c/dl/one.log" 'File installed: C:\windows\PAYLOAD.BIN' 'Setup ends with exit code 0'
  rm "$drive_c/windows/PAYLOAD.BIN"
  # Cut short, the certificate table no longer ends the file.
  truncate -s -100 "$file"
  run_quiet 1620
  log_has "$drive_c/dl/one.log" "Box \"安装\": $incomplete"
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
if [ -f "$work/scenario" ]; then
  run_robot "$robot" "$work/scenario" 'C:\dl\ONE.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc"
fi

expect_no_temp_dir
leftover=$(find "$drive_c" -maxdepth 6 -name 'qzl-*.tmp' 2>/dev/null)
[ -z "$leftover" ] || fail "the loader left: $leftover"
[ ! -e "$drive_c/单文件产品" ] && [ ! -e "$drive_c/windows/PAYLOAD.BIN" ] || fail "something was installed"
echo "ok: single file $case"
