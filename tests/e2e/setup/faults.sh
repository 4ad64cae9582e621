#!/usr/bin/env bash
# Real faults met by a setup driven through its windows: each shows its
# own box, is answered Abort (or ends setup by itself), and the rollback
# gives drive C:, the other drives and the registry back as they were,
# but for the differences each case names with their reason.
#   faults.sh ROBOT SETUP_EXE QZSETUP_EXE UNINSTALLER_EXE HOLDFILE_EXE FAILING_DLL CASE
# CASE:
#   disk-full    the destination drive (a small tmpfs) fills up during the
#                file step; skipped where mounting is not permitted
#   read-only    the destination directory exists and refuses new files
#                (immutable); skipped where that cannot be set
#   locked       an existing destination file is held open by another
#                process and the item may not wait for the restart
#   damaged-disk2  a damaged piece of data on the second disk
#   log-unsaved  the uninstall log cannot be written at the end
#   selfreg-fail a self-registering library whose DllRegisterServer fails
#   selfreg-fault  one whose DllRegisterServer and DllUnregisterServer fault
#                (an access violation; FAILING_DLL is that library here):
#                setup's own exception frame turns it into a failed call,
#                in the registration and in the rollback
#   killed       setup ended from outside during the file step: what it
#                leaves is listed (docs/rollback.md), nothing is undone
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3 uninstaller=$4 holdfile=$5 failing_dll=$6 case=$7
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)
sample=$QZ_SOURCE_DIR/examples/sample
# shellcheck source=sample_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/setup/sample_lib.sh"

# What a case changed outside Wine's view is undone when the script ends,
# passed or failed, so that the prefix can be removed or looked at.
immutable=
cleanup() {
  [ -z "$immutable" ] || chattr -i "$immutable" 2>/dev/null
  qz_small_drive_end
}
trap cleanup EXIT

# The walk of a product with uninstall support: posing as NT 3.51, which
# has no uninstall entry, its uninstall icon brings the group page, whose
# group name (the product names none) is typed in.
walk_uninstall=$walk_to_install
[ "$QZ_WINVER" = nt351 ] && walk_uninstall='wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window class=TWizardForm caption=选择程序组
set-text id=115 value=故障组
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="I安装"'

# walk_answering CAPTION: the wizard walked to its install button, with a
# question box CAPTION after the directory page answered Yes.
walk_answering() {
  printf '%s' "wait-window class=TWizardForm caption=欢迎
click label~=\"下一步\"
wait-window class=TWizardForm caption=选择目的路径
click label~=\"下一步\"
wait-window class=#32770 caption=$1
click id=6
wait-gone
wait-window class=TWizardForm caption=准备开始安装
click label=\"I安装\""
}

# file_error_abort FILE CONTEXT MESSAGE [WALK]: the per-file error box of
# FILE (Windows path) with CONTEXT and the system's MESSAGE, reached by
# WALK (default the plain walk), answered Abort; setup ends rolled back.
file_error_abort() {
  local file=$1 context=$2 message=$3 walk=${4:-$walk_to_install}
  printf '%s\n' "timeout 30
$walk
wait-window class=#32770 caption=\"$file\" timeout=120
expect id=0xFFFF text=\"$context\\r\\n\\r\\n$message\\r\\n\\n\\n单击\\\"重试\\\"再尝试, \\\"忽略\\\"放弃这个文件(不推荐), 或\\\"中止\\\"取消安装.\"
click id=3
wait-exit code=1603 timeout=120"
}

# run_case SCENARIO_TEXT [ARGS]: the setup in C:\setup driven by it.
run_case() {
  printf '%s\n' "$1" >"$work/case.scenario"
  shift
  run_robot "$robot" "$work/case.scenario" 'C:\setup\SETUP.EXE' "$@"
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc ($case)"
}

case $case in
disk-full)
  # 1 MiB of drive for 1.2 MB of files that do not compress.
  if ! qz_small_drive S 1024; then
    echo "SKIP: cannot mount a small tmpfs here (needs the right to mount)"
    exit "$QZ_SKIP"
  fi
  SNAP_ALSO=(S "$QZ_SMALL_DRIVE_DIR")
  random_files 3 400000
  product_toml "$work/full.toml" 满盘 3
  build_product "$work/full.toml"
  snapshot before
  # The wizard warns of the small drive; the answer Yes goes on.
  run_case "$(file_error_abort 'S:\\满盘\\FILE3.DAT' '当尝试拷贝文件时发生错误.' 'Disk full' \
    "$(walk_answering 没有足够的磁盘空间)")" '/DIR=S:\满盘'
  same_as before
  expect_no_temp_dir
  ;;
read-only)
  random_files 1 1000
  product_toml "$work/ro.toml" 只读目录 1
  build_product "$work/ro.toml"
  mkdir -p "$drive_c/只读目录"
  if ! chattr +i "$drive_c/只读目录" 2>/dev/null; then
    echo "SKIP: cannot make a directory immutable here (needs CAP_LINUX_IMMUTABLE)"
    exit "$QZ_SKIP"
  fi
  immutable=$drive_c/只读目录
  snapshot before
  # The wizard asks about the existing directory; the answer Yes goes on.
  run_case "$(file_error_abort 'C:\\只读目录\\FILE1.DAT' '当尝试在目的目录建立文件时发生错误.' 'File access denied' \
    "$(walk_answering 路径已经存在)")"
  same_as before
  expect_no_temp_dir
  ;;
locked)
  # FILE1.DAT is installed before FILE2.DAT, the held one.
  random_files 2 5000
  product_toml "$work/locked.toml" 锁定文件 2
  build_product "$work/locked.toml"
  mkdir -p "$drive_c/锁定文件"
  printf 'old contents' >"$drive_c/锁定文件/FILE2.DAT"
  snapshot before
  qz_wine "$holdfile" 'C:\锁定文件\FILE2.DAT' 'C:\held.txt' 'C:\release.txt' \
    </dev/null >"$work/holdfile.out" 2>&1 &
  holder=$!
  wait_for_file "$drive_c/held.txt"
  run_case "$(file_error_abort 'C:\\锁定文件\\FILE2.DAT' '当尝试删除已存在文件时发生错误.' 'I/O error 32' \
    "$(walk_answering 路径已经存在)")"
  : >"$drive_c/release.txt"
  wait "$holder"
  rm -f "$drive_c/held.txt" "$drive_c/release.txt"
  same_as before
  [ "$(cat "$drive_c/锁定文件/FILE2.DAT")" = 'old contents' ] || fail "the held file was changed"
  expect_no_temp_dir
  ;;
damaged-disk2)
  # Three files of 150000 bytes on disks of 200000: the second file starts
  # on disk 1 and ends on disk 2, where its data are damaged; the first
  # is in place and the second half written when the damage shows.
  random_files 3 150000
  product_toml "$work/disks.toml" 二号盘损坏 3
  build_product "$work/disks.toml" --disk-size 200000
  [ -f "$drive_c/setup/SETUP.3" ] || fail "not three disks: $(ls "$drive_c/setup")"
  flip_byte "$drive_c/setup/SETUP.2" 50000
  snapshot before
  run_case "$(file_error_abort 'C:\\二号盘损坏\\FILE2.DAT' '当尝试拷贝文件时发生错误.' '源文件已破损')"
  same_as before
  expect_no_temp_dir
  ;;
log-unsaved)
  # A file item puts a directory where the uninstall log goes, after its
  # name was chosen: the log cannot be created when it is saved.
  random_files 1 1000
  product_toml "$work/log.toml" 日志失败 0 '"own_app_folder", "uninstall_support"' \
    '[[files]]\nsource = "data/FILE1.DAT"\ndest_path = "{app}\\\\UNINST1.000\\\\FILE1.DAT"'
  build_product "$work/log.toml" --uninstaller "$(qz_win_path "$uninstaller")"
  snapshot before
  run_case "timeout 30
$walk_uninstall
wait-window class=TInstallForm caption=安装
expect class=TLabel text=\"正在保存反安装信息...\"
wait-window class=#32770 caption=安装 text~=\"denied\" timeout=120
expect id=0xFFFF text=\"File access denied.\"
click id=1
wait-gone
wait-window class=#32770 text~=\"安装程序不能完成\"
expect id=0xFFFF text=\"安装程序不能完成.\\r\\n\\r\\n请纠正错误然后再运行安装程序.\"
click id=1
wait-exit code=1603 timeout=60"
  same_as before \
    '^日志失败$' 'holds the directory below' \
    '^日志失败/UNINST1\.000$' "a file's own directory is made without an undo record" \
    "^$QZ_SOFTWARE_RE\\\\Sample(\\\\|\$)" 'a registry item without a removal flag records no undo'
  expect_no_temp_dir
  ;;
selfreg-fail | selfreg-fault)
  # A fault is a call that brought no result back: 0.
  result=-2147467259
  [ "$case" = selfreg-fault ] && result=0
  cp "$failing_dll" "$work/QZCOM.DLL"
  product_toml "$work/com.toml" 注册失败 0 '"own_app_folder"' \
    "[[files]]\nsource = \"QZCOM.DLL\"\ndest_path = \"{app}\\\\\\\\QZCOM.DLL\"\nflags = [\"self_register\"]"
  build_product "$work/com.toml"
  snapshot before
  run_case "timeout 30
$walk_to_install
wait-window class=#32770 text~=\"不能注册\" timeout=120
expect id=0xFFFF text=\"C:\\\\注册失败\\\\QZCOM.DLL\\r\\n不能注册 DLL/OCX. (Dll注册服务返回 $result)\\r\\n\\r\\n单击\\\"重试\\\"再尝试, \\\"忽略\\\"无论如何继续下去(不推荐), 或\\\"中止\\\"取消安装.\"
click id=3
wait-exit code=1603 timeout=60"
  # The rollback calls the library's DllUnregisterServer before the file
  # is deleted; what the library writes itself is its own business.
  same_as before '^HKCU\\Software\\QzTest(\\|$)' "the test library's own trace of its calls"
  expect_no_temp_dir
  ;;
killed)
  # Large files that do not compress, so that the file step lasts.
  random_files 6 16777216
  product_toml "$work/big.toml" 被终止 6 '"own_app_folder", "uninstall_support"'
  build_product "$work/big.toml" --uninstaller "$(qz_win_path "$uninstaller")"
  snapshot before
  printf '%s\n' "timeout 30
$walk_uninstall
wait-window class=TInstallForm caption=安装
wait-exit timeout=600" >"$work/case.scenario"
  run_robot "$robot" "$work/case.scenario" 'C:\setup\SETUP.EXE' &
  robot_pid=$!
  # Killed while a file after the first is being written (the step takes
  # a second or so: looked at often).
  app=$drive_c/被终止
  for ((i = 0; i < 6000; i++)); do
    [ -f "$app/FILE1.DAT" ] && [ -n "$(find "$app" -maxdepth 1 -name '*.tmp' -size +0 2>/dev/null)" ] &&
      break
    sleep 0.02
  done
  [ -f "$app/FILE1.DAT" ] || fail "the file step did not reach the second file"
  qz_wine_shutdown
  wait "$robot_pid"
  temp_dirs=$(find "$drive_c" -maxdepth 6 -type d -name 'qz-?????.tmp' 2>/dev/null)
  [ -n "$temp_dirs" ] || fail "no temporary directory left: was setup still running?"
  echo "temporary directory left: ${temp_dirs#"$drive_c"/}"
  ls -la "$temp_dirs"
  [ ! -e "$app/FILE6.DAT" ] || fail "the last file was installed: killed too late"
  same_as before \
    '^被终止$' 'the application directory made by the directory step' \
    '^被终止/UNINST0\.000$' 'the uninstall data file reserved before the file step' \
    '^被终止/FILE[1-5]\.DAT$' 'files installed before the kill' \
    '^被终止/_?[^/]*\.tmp$' 'the partly written temporary file of the file in progress' \
    "^$QZ_SOFTWARE_RE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\被终止_qz1(\\\\|\$)" \
    'the uninstall entry written before the file step'
  # The kill comes at a moment of its own: mostly while a file is written,
  # now and then between two files (then no partly written file is left).
  grep -q '^allowed (the partly written' "$work/snapdiff" ||
    echo "the kill came between two files: no partly written file"
  ;;
*)
  echo "faults: unknown case '$case'" >&2
  exit 2
  ;;
esac
echo "ok: fault $case"
