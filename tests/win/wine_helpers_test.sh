#!/usr/bin/env bash
# The Linux-side helpers that tests use to read and change a prefix: the
# registry (with Chinese names and values), drive C: and path conversion.
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"

failures=0
check() { # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

key='HKCU\Software\QzTest\测试键'
qz_reg_add "$key" /v '名称' /d '中文值'
qz_reg_add "$key" /v Count /t REG_DWORD /d 7
check "reg query of a Chinese value" "中文值" \
  "$(qz_reg_query "$key" /v '名称' | awk '$1 == "名称" {print $3}')"
check "reg query of a DWORD" "0x7" "$(qz_reg_query "$key" /v Count | awk '$1 == "Count" {print $3}')"

out=$(mktemp)
qz_reg_export 'HKCU\Software\QzTest' "$out"
check "reg export holds the key" 1 "$(grep -c '^\[HKEY_CURRENT_USER\\Software\\QzTest\\测试键\]$' "$out")"
check "reg export holds the value" 1 "$(grep -c '^"名称"="中文值"$' "$out")"

qz_reg_delete 'HKCU\Software\QzTest'
qz_reg_query 'HKCU\Software\QzTest' >/dev/null
check "reg delete removed the key" 1 $?

reg=$(mktemp --suffix=.reg)
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\QzImport]\n"文字"="导入"\n' >"$reg"
qz_reg_import "$reg"
check "regedit import of UTF-8 text" "导入" \
  "$(qz_reg_query 'HKCU\Software\QzImport' /v '文字' | awk '$1 == "文字" {print $3}')"

# A file written on the Linux side is seen by a Windows program, and back.
drive_c=$(qz_drive_c)
echo hello >"$drive_c/从Linux.txt"
check "Windows sees a file made on drive_c" "hello" \
  "$(qz_wine cmd.exe /c type 'C:\从Linux.txt' </dev/null 2>/dev/null | tr -d '\r')"
qz_wine cmd.exe /c 'echo made>C:\从Windows.txt' </dev/null >/dev/null 2>&1
check "Linux sees a file made by Windows" "made" "$(tr -d '\r' <"$drive_c/从Windows.txt")"

check "qz_win_path" 'Z:\tmp\a b\c.txt' "$(qz_win_path '/tmp/a b/c.txt')"

# The loader is chosen by the processor a program is made for: the prefix's
# own programs are made for the prefix's processor.
check "qz_exe_bits of the prefix's cmd.exe" "${WINEARCH#win}" \
  "$(qz_exe_bits "$drive_c/windows/system32/cmd.exe")"
check "qz_exe_bits of a file that is no program" "" "$(qz_exe_bits "$drive_c/从Linux.txt")"

rm -f "$out" "$reg"
echo "$failures failed"
[ "$failures" -eq 0 ]
