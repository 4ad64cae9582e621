#!/usr/bin/env bash
# The uninstaller end to end: an installation made by qzfakeinstall with the
# engine's steps, DEDARU32.EXE in the Windows directory, then the
# uninstaller started as a user would (the "UninstallString" of the
# registry under Windows 4 and later, the uninstall icon's command line
# below) and answered by the robot; drive C: and the registry are compared
# with snapshots.
#   uninst.sh ROBOT DEDARU32_EXE FAKEINSTALL_EXE HOLDFILE_EXE CASE
# CASE: full | no | userfile | shared | damaged-flip | damaged-cut | missing | killed |
#       unfinished
set -uo pipefail
robot=$1 dedaru=$2 fakeinstall=$3 holdfile=$4 case=$5
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"

drive_c=$(qz_drive_c)
win_major=4
[ "$QZ_WINVER" = nt351 ] && win_major=3

# What an uninstallation must give back: the files of drive C: with their
# contents (passing over the temporary folders), and the registry keys the
# installation touches.
snapshot() {
  local out=$1
  (cd "$drive_c" && find . \( -path './windows/temp' -o -path './users/*/Temp' \
    -o -path './users/*/AppData/Local/Temp' -o -path './windows/Installer' \) -prune \
    -o -printf '%y %p\n' | LC_ALL=C sort) >"$out.files"
  (cd "$drive_c" && find . -type f \( -ipath './Program Files/Qz*' -o -ipath './windows/*.INI' \
    -o -ipath './windows/system32/QZ*' -o -ipath './windows/syswow64/QZ*' \) -exec md5sum {} + |
    LC_ALL=C sort) >>"$out.files"
  # Both registry views where the programs run under WoW64: nothing may
  # change in the other one either.
  local views=('HKLM\Software') view keys=()
  [ "$QZ_SOFTWARE_KEY" = 'HKLM\Software' ] || views+=("$QZ_SOFTWARE_KEY")
  for view in "${views[@]}"; do
    keys+=("$view\QzSample" "$view\Microsoft\Windows\CurrentVersion\Uninstall"
      "$view\Microsoft\Windows\CurrentVersion\SharedDLLs")
  done
  export_keys "$out.reg" 'HKCU\Software\QzSample' "${keys[@]}"
}

# same_as NAME: the system is as in snapshot NAME (DEDARU32.EXE aside).
same_as() {
  snapshot "$work/now"
  grep -v -i 'DEDARU32.EXE' "$work/$1.files" >"$work/a.files"
  grep -v -i 'DEDARU32.EXE' "$work/now.files" >"$work/b.files"
  diff -u "$work/a.files" "$work/b.files" >"$work/diff" ||
    fail "files differ from snapshot $1: $(cat "$work/diff")"
  diff -u "$work/$1.reg" "$work/now.reg" >"$work/diff" ||
    fail "registry differs from snapshot $1: $(cat "$work/diff")"
}

# install APPDIR PRODUCT [ARGS]: the installation, with its command line in
# $work/PRODUCT.cmd.
install() {
  local app=$1 product=$2
  shift 2
  qz_wine "$fakeinstall" "$app" "$product" --command-out "C:\\$product.cmd" "$@" \
    </dev/null >"$work/install.out" 2>&1 || fail "qzfakeinstall: $(cat "$work/install.out")"
  iconv -f GBK -t UTF-8 "$drive_c/$product.cmd" | tr -d '\r' >"$work/$product.cmd"
  rm -f "$drive_c/$product.cmd"
}

# The uninstaller's command line as the user finds it.
command_of() {
  local product=$1
  if [ "$win_major" -ge 4 ]; then
    qz_reg_query "$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${product}_qz1" \
      /v UninstallString | sed -n 's/.*REG_SZ *//p'
  else
    cat "$work/$product.cmd"
  fi
}

# uninstall PRODUCT SCENARIO: runs the command line through the robot.
uninstall() {
  local product=$1 scenario=$2 cmd args
  cmd=$(command_of "$product")
  [ -n "$cmd" ] || fail "no uninstall command for $product"
  [ "$cmd" = "$(cat "$work/$product.cmd")" ] || fail "UninstallString $cmd"
  # "C:\windows\DEDARU32.EXE" /U "data" "log": the robot quotes each argument itself.
  eval "args=($(printf '%s' "$cmd" | sed 's/\\/\\\\/g'))"
  run_robot "$robot" "$scenario" "${args[@]}"
}

# scenario NAME LINES...: writes $work/NAME.scenario.
scenario() {
  local name=$1
  shift
  printf '%s\n' "timeout 20" "$@" >"$work/$name.scenario"
}

confirm_yes=('wait-window caption="反安装" text~="你确定要从你的计算机完全清除"' 'click label="是(Y)"')
done_ok=('wait-window caption="反安装" text~="已经成功地从你的计算机清除"' 'click id=1')

cp "$dedaru" "$drive_c/windows/DEDARU32.EXE"
# The INI file the products write into is there before (setup never deletes
# an INI file, only its entries).
printf '[Other]\r\nKeep=1\r\n' >"$drive_c/windows/QZSAMPLE.INI"
# So are the parent of the products' keys and the key of the shared counts
# (setup creates it on first use and never removes it).
qz_reg_add "$QZ_SOFTWARE_KEY\\QzSample" >/dev/null
qz_reg_add "$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs" >/dev/null
snapshot "$work/before"
app='C:\Program Files\QzSample\示例软件'
product='示例软件 1.0'
shared='C:\windows\system32\QZSHARED.DLL'

case $case in
full)
  install "$app" "$product" --shared "$shared"
  if [ "$win_major" -ge 4 ]; then
    scenario yes "${confirm_yes[@]}" 'wait-window caption="清除共享的文件吗?"' 'click label="是(Y)"' \
      "${done_ok[@]}" 'wait-exit code=0'
  else
    scenario yes "${confirm_yes[@]}" "${done_ok[@]}" 'wait-exit code=0'
  fi
  uninstall "$product" "$work/yes.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc"
  same_as before
  ;;
no)
  install "$app" "$product" --shared "$shared"
  snapshot "$work/installed"
  scenario no 'wait-window caption="反安装" text~="你确定要"' 'click label="否(N)"' 'wait-exit code=1602'
  uninstall "$product" "$work/no.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc"
  same_as installed
  ;;
userfile)
  install "$app" "$product"
  mkdir -p "$drive_c/Program Files/QzSample/示例软件/Docs"
  printf 'mine' >"$drive_c/Program Files/QzSample/示例软件/Docs/笔记.txt"
  scenario user "${confirm_yes[@]}" \
    "wait-window caption=\"反安装\" text~=\"以下目录还有你的文件, 所以没有被清除:\\r\\n$(printf '%s' "$app" | sed 's/\\/\\\\/g')\\\\Docs\"" \
    'click id=1' 'wait-exit code=0'
  uninstall "$product" "$work/user.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc"
  [ "$(cat "$drive_c/Program Files/QzSample/示例软件/Docs/笔记.txt")" = mine ] || fail "the user's file is gone"
  rm -r "$drive_c/Program Files/QzSample"
  same_as before
  ;;
shared)
  # Two products share the file; the first leaves it with its count lowered.
  install "$app" "$product" --shared "$shared"
  install 'C:\Program Files\第二' '第二 2.0' --shared "$shared"
  scenario first "${confirm_yes[@]}" "${done_ok[@]}" 'wait-exit code=0'
  uninstall "$product" "$work/first.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc (first)"
  [ -f "$drive_c/$QZ_SYSTEM_DIR/QZSHARED.DLL" ] || fail "the shared file went with the first product"
  qz_reg_query "$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs" /v "$shared" |
    grep -q 'REG_DWORD *0x1$' || fail "count not lowered to 1"
  scenario second "${confirm_yes[@]}" 'wait-window caption="清除共享的文件吗?"' 'click label="是(Y)"' \
    "${done_ok[@]}" 'wait-exit code=0'
  uninstall '第二 2.0' "$work/second.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc (second)"
  same_as before
  ;;
damaged-flip | damaged-cut | missing)
  install "$app" "$product"
  log="$drive_c/Program Files/QzSample/示例软件/UNINST1.000"
  case $case in
  damaged-flip) printf '\x55' | dd of="$log" bs=1 seek=8 conv=notrunc status=none ;;
  damaged-cut) truncate -s -5 "$log" ;;
  missing) rm "$log" ;;
  esac
  snapshot "$work/installed"
  if [ "$case" = missing ]; then text="找不到反安装记录文件"; else text="已经破损, 不能反安装程序"; fi
  scenario bad "wait-window caption=\"反安装\" text~=\"$text\"" \
    "expect id=0xFFFF text~=\"$(printf '%s' "$app" | sed 's/\\/\\\\/g')\\\\UNINST1.000\"" \
    'expect id=0xFFFF text~="没有更改任何东西."' 'click id=1' 'wait-exit code=1'
  uninstall "$product" "$work/bad.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc"
  same_as installed
  ;;
killed)
  # Stopped while the shared-file question is up (the robot ends the
  # program when its scenario is done), then run again.
  install "$app" "$product" --shared "$shared"
  scenario stop "${confirm_yes[@]}" 'wait-window caption="清除共享的文件吗?"'
  uninstall "$product" "$work/stop.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc (first run)"
  expect_text "$work/out" "terminated the program"
  [ -f "$drive_c/Program Files/QzSample/示例软件/UNINST1.000" ] || fail "the log is gone after the kill"
  scenario again "${confirm_yes[@]}" 'wait-window caption="清除共享的文件吗?"' 'click label="是(Y)"' \
    "${done_ok[@]}" 'wait-exit code=0'
  uninstall "$product" "$work/again.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc (second run)"
  same_as before
  ;;
unfinished)
  # A file held open without sharing that cannot be deleted at the next
  # restart either (Wine queues no restart move while the list of them is
  # not a REG_MULTI_SZ): the first removal leaves it, and with it the
  # product's entry, which starts the uninstaller again; once the file is
  # free, that run removes everything.
  install "$app" "$product"
  restart_moves off
  hold_file "$holdfile" "$app\PROG.EXE"
  app_re=$(printf '%s' "$app" | sed 's/\\/\\\\/g')
  scenario first "${confirm_yes[@]}" \
    "wait-window caption=\"反安装\" text~=\"的反安装已经完成, 但以下项目不能被清除:\\r\\n\\r\\n$app_re\\\\PROG.EXE\\r\\n\"" \
    "expect id=0xFFFF text~=\"$product 仍然留在已安装程序的列表中, 从那里再次运行反安装程序就可以完成清除.\"" \
    'click id=1' 'wait-exit code=1603'
  uninstall "$product" "$work/first.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc (first run)"
  [ -f "$drive_c/Program Files/QzSample/示例软件/UNINST1.000" ] || fail "the log is gone"
  release_file
  restart_moves on
  # Started again from the entry, which is still there (uninstall checks
  # that it names the same command line).
  scenario again "${confirm_yes[@]}" "${done_ok[@]}" 'wait-exit code=0'
  uninstall "$product" "$work/again.scenario"
  [ "$robot_rc" = 0 ] || fail "robot exit code $robot_rc (second run)"
  same_as before
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo PASS
