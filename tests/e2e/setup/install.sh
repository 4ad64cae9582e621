#!/usr/bin/env bash
# The sample setup installed through its wizard, checked from Linux, and
# removed again by the uninstaller it registered.
#   install.sh ROBOT SETUP_EXE QZSETUP_EXE UNINSTALLER_EXE HOLDFILE_EXE MARKER_EXE
#              PROGMAN_EXE CASE [LOADER_EXE | LINUX_QZSETUP]
# CASE:
#   full     install, check files, registry, links and log; then run the
#            "UninstallString" as a user would: drive C: and the registry
#            are as before the installation, but for {win}\DEDARU32.EXE
#   files    install and check the files only (versions without an
#            uninstall entry in the registry)
#   cancel   a setup with large files, cancelled in the file step through
#            the exit question: everything is rolled back
#   background-close  the same setup, its background window closed in the
#            file step: the close goes to the installation window, whose
#            exit question answered Yes rolls everything back
#   disks    a setup over three disks in DISK1..DISK3 installs without a
#            question; then, with SETUP.3 moved elsewhere, the disk prompt
#            refuses a wrong folder and takes the one the file lies in
#   disk-cancel  the disk prompt cancelled (No, then Yes to the exit
#            question): everything is rolled back, setup ends as cancelled
#            by the user
#   damaged  a flipped byte in a file's data: the file error box; Abort
#            rolls everything back, Retry finds the damage again, Ignore
#            leaves the file out and installs the others
#   dir-error  the application directory, or a directory item, that cannot
#            be made: the two error boxes, the directories made before are
#            rolled back
#   busy     an existing file held open by another process is replaced at
#            the next restart (the move queued where the Windows version
#            keeps it); the finished step asks to restart, "No" ends setup
#   busy-norestart  the same with /NORESTART and /LOG=: the finished step
#            does not ask, setup ends with 3010, the log tells of the
#            deferred file and of the exit code
#   progman  (NT 3.51) the sample installed with its icons in the test's
#            Program Manager, read back, then removed through the uninstall
#            icon's command line: drive C: and the registry as before, the
#            group gone
#   progman-unfinished  (NT 3.51) the same, with an installed file that
#            can be removed neither then nor at the next restart: the first
#            removal leaves it and the uninstall icon; once the file is free
#            the icon's command line removes everything
#   readme   the README opened through its registered association and two
#            run items, the first waited for, leave their marks; a README
#            whose program is missing gives its box and setup ends
#   single   the single setup file made with LOADER_EXE, started with /DIR=,
#            installs into that folder exactly what the disk setup installs
#            into another, and leaves no temporary directory
#   full     (LINUX_QZSETUP: also reads the uninstall log with the Linux
#            build of qzsetup and with the Windows one)
#   linux-built  the sample and a larger file, built by the Linux build of
#            qzsetup (LINUX_QZSETUP: libdeflate for the files it holds in
#            memory, zlib in parts for the larger one): installed and checked
# With QZ_SCREENSHOT_DIR set, the second stage's steps are photographed
# into QZ_SCREENSHOT_DIR/<version> (full, files and busy).
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3 uninstaller=$4 holdfile=$5 marker=$6 progman=$7 case=$8
# The ninth argument belongs to the case that names it.
loader=${9:-} linux_qzsetup=${9:-}
# The program walk_and_install starts, with its arguments.
setup_cmd=('C:\setup\SETUP.EXE')
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)
sample=$QZ_SOURCE_DIR/examples/sample
# shellcheck source=sample_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/setup/sample_lib.sh"

# Screenshots of the steps, copied to QZ_SCREENSHOT_DIR/<version> when set.
shots=$work/shots
mkdir -p "$shots"

# walk_and_install [icons]: the wizard walked with its defaults, the README
# left unopened.  Posing as NT 3.51 no icons are made unless asked for:
# Program Manager there is Wine's own, whose DDE replies the client cannot
# rely on (see docs/testing.md); the case progman brings the test's own.
walk_and_install() {
  local icons=
  [ "$QZ_WINVER" = nt351 ] && [ "${1:-}" != icons ] && icons='check class=Button label="不要建立任何图标"'
  # Pictures of the second stage's steps; not under the null graphics
  # driver that the test Program Manager needs.
  local shot7= shot8=
  if [ "${1:-}" != icons ]; then
    shot7="sleep 0.5
screenshot file=$shots/7-info-after.png"
    shot8="sleep 0.5
screenshot file=$shots/8-finished.png"
  fi
  cat >"$work/install.scenario" <<SCENARIO
timeout 30
wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=授权协议书
click label="Y是"
wait-window class=TWizardForm caption=产品信息
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window class=TWizardForm caption=选择程序组
$icons
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="I安装"
wait-window class=TWizardForm caption=产品信息 timeout=120
expect class=Edit nth=5 text~="安装完成"
$shot7
click label~="下一步"
wait-window class=TWizardForm caption=安装完成
expect class=TLabel label~="安装程序已经完成" text~="安装程序已经完成把 示例软件 安装到你的计算机上."
expect class=Button label~="README" checked=yes
$shot8
uncheck class=Button label~="README"
click label~="完成"
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/install.scenario" "${setup_cmd[@]}"
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (installation)"
}

rm -rf "$drive_c/setup"
build_setup_from "$qzsetup" "$sample/setup.toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")" \
  --uninstaller "$(qz_win_path "$uninstaller")"

case $case in
full)
  # Parent keys that the installation would create stay after removal by
  # design (records name the sample's own key, not its parents); a machine
  # that has them already is the fair comparison.
  for key in "$QZ_SOFTWARE_KEY\\Sample" 'HKCU\Software\Sample' \
    "$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"; do
    qz_reg_add "$key" >/dev/null
  done
  snapshot before
  walk_and_install
  check_files
  # The uninstall log, as the setup program wrote it with its packed
  # records, reads the same with the builder's reader built for Windows
  # (this tree's processor) and for Linux (x86_64).
  if [ ! -x "$linux_qzsetup" ]; then
    echo "the log is not read on Linux: no Linux build of qzsetup at '$linux_qzsetup'"
  else
    qz_wine "$qzsetup" inspect log 'C:\示例软件\UNINST1.000' </dev/null 2>/dev/null | tr -d '\r' \
      >"$work/log-windows.json" || fail "qzsetup.exe inspect log failed"
    "$linux_qzsetup" inspect log "$drive_c/示例软件/UNINST1.000" >"$work/log-linux.json" ||
      fail "qzsetup inspect log failed on Linux"
    grep -q '"ukRemoveFile"' "$work/log-linux.json" || fail "no file records: $(cat "$work/log-linux.json")"
    diff -u "$work/log-linux.json" "$work/log-windows.json" >"$work/log.diff" ||
      fail "the Windows and Linux readers differ on the log: $(cat "$work/log.diff")"
  fi
  qz_reg_query "$QZ_SOFTWARE_KEY\\Sample\\示例软件" /v Path | grep -q 'C:\\示例软件' ||
    fail "registry value Path not written"
  links="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/示例软件"
  [ -f "$links/示例软件.lnk" ] || fail "no shell link for the program: $(ls -R "$drive_c/ProgramData/Microsoft/Windows/Start Menu" 2>&1)"
  key="$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
  cmd=$(qz_reg_query "$key" /s | sed -n 's/.*UninstallString *REG_SZ *//p' | head -1)
  case $cmd in
  '"C:\windows\DEDARU32.EXE" /U "C:\示例软件\UNINST0.000" "C:\示例软件\UNINST1.000"') ;;
  *) fail "UninstallString: $cmd" ;;
  esac
  cat >"$work/uninstall.scenario" <<'SCENARIO'
timeout 30
wait-window caption="反安装" text~="你确定要从你的计算机完全清除"
click label="是(Y)"
wait-window caption="清除共享的文件吗?" text~="C:\\windows\\system32\\SAMPLE.DLL"
click label="是(Y)"
wait-window caption="反安装" text~="已经成功地从你的计算机清除"
click id=1
wait-exit code=0
SCENARIO
  eval "args=($(printf '%s' "$cmd" | sed 's/\\/\\\\/g'))"
  run_robot "$robot" "$work/uninstall.scenario" "${args[@]}"
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (uninstaller)"
  # The sample's DATA directory is marked to be kept: no record takes it
  # back, so it and the application directory that holds it stay, empty.
  rmdir "$drive_c/示例软件/DATA" "$drive_c/示例软件" || fail "more than the kept directory is left"
  same_as before
  ;;
files)
  walk_and_install
  check_files
  ;;
cancel | background-close)
  # Large files of random bytes, so that the file step lasts long enough
  # to be cancelled.
  mkdir -p "$work/big"
  for i in 1 2 3 4 5 6; do head -c 16777216 /dev/urandom >"$work/big/PART$i.DAT"; done
  {
    printf '[setup]\nproduct_name = "大产品"\nmin_nt_version = "3.51"\n'
    printf 'options = ["uninstall_support", "own_app_folder"]\ntarget_folder_name = "大产品"\n'
    for i in 1 2 3 4 5 6; do
      printf '\n[[files]]\nsource = "big/PART%d.DAT"\ndest_path = "{app}\\\\PART%d.DAT"\n' "$i" "$i"
    done
    printf '\n[[registry]]\nroot_key = "HKLM"\nsub_key = "Software\\\\Sample\\\\大产品"\n'
    printf 'value_name = "Path"\nvalue_kind = "string"\nvalue_data = "{app}"\n'
  } >"$work/big.toml"
  rm -rf "$drive_c/setup"
  build_setup_from "$qzsetup" "$work/big.toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")" \
    --uninstaller "$(qz_win_path "$uninstaller")"
  snapshot before
  # The window closed during the file step: the installation window, or
  # the background window, which passes the close on to it.
  closed=
  [ "$case" = background-close ] && closed='wait-window class=TMainForm'
  cat >"$work/cancel.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=TInstallForm caption=安装
$closed
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602 timeout=120
SCENARIO
  run_robot "$robot" "$work/cancel.scenario" 'C:\setup\SETUP.EXE' '/LOG=C:\cancel.log'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc ($case)"
  # The installation itself was stopped by the confirmed cancel, and rolled
  # back.
  iconv -f GBK -t UTF-8 "$drive_c/cancel.log" 2>/dev/null | tr -d '\r' >"$work/run.log" ||
    fail "no run log"
  rm -f "$drive_c/cancel.log"
  for line in 'Box "退出安装"' 'Answer: Yes' 'Installation stopped (Abort or cancel)' \
    'Rollback completed' 'Setup ends with exit code 1602'; do
    grep -qF "$line" "$work/run.log" || fail "the run log lacks '$line': $(cat "$work/run.log")"
  done
  # The uninstaller is a permanent file: a rollback leaves it by design.
  same_as before
  expect_no_temp_dir
  ;;
disks | disk-cancel)
  # Three files of 150000 random bytes on disks of 200000 bytes: the second
  # file's data start on disk 1 and end on disk 2, the third's reach disk 3.
  random_files 3 150000
  product_toml "$work/disks.toml" 分盘产品 3
  build_product "$work/disks.toml" --disk-size 200000
  [ -f "$drive_c/setup/SETUP.3" ] && [ ! -e "$drive_c/setup/SETUP.4" ] ||
    fail "not three disks: $(ls "$drive_c/setup")"
  mkdir -p "$drive_c/disks"
  for n in 1 2 3; do
    mkdir -p "$drive_c/disks/DISK$n"
    mv "$drive_c/setup/SETUP.$n" "$drive_c/disks/DISK$n/"
  done
  mv "$drive_c/setup/SETUP.0" "$drive_c/setup/SETUP.EXE" "$drive_c/disks/DISK1/"
  # The disk prompt's own texts (Windows 4 and later say "目录").
  prompt_texts='wait-window class=TNewDiskForm caption=安装程序需要下一张盘 timeout=120
expect class=TLabel label~="请插入" text="请插入 3 号盘然后单击\"确认\".\r\n\r\n如果文件在这张盘上可以在 目录 找到,而不是在以下的显示,输入正确的路径或单击\".浏览\"."
expect class=TLabel label="P路径:" text="&P路径:"
expect class=Edit text~="C:\\disks\\DISK1"
expect class=Button label="B浏览..." text="&B浏览..."
expect class=Button label="确认" text="确认"
expect class=Button label="取消" text="取消"'
  if [ "$case" = disks ]; then
    cat >"$work/disks.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=TWizardForm caption=安装完成 timeout=120
click label~="完成"
wait-exit code=0
SCENARIO
    run_robot "$robot" "$work/disks.scenario" 'C:\disks\DISK1\SETUP.EXE'
    [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (all disks present)"
    expect_installed 分盘产品 3
    rm -rf "${drive_c:?}/分盘产品"
    # SETUP.3 in a folder of its own, named with a blank; the prompt is
    # answered with blanks around it, which it trims.
    mkdir -p "$drive_c/别的 盘"
    mv "$drive_c/disks/DISK3/SETUP.3" "$drive_c/别的 盘/"
    cat >"$work/prompt.scenario" <<SCENARIO
timeout 30
$walk_to_install
$prompt_texts
set-text class=Edit value="C:\\\\nowhere"
click label="确认"
wait-window class=#32770 text~="不能在"
expect id=0xFFFF text="文件 \"SETUP.3\" 不能在 \"C:\\\\nowhere\" 找到. 请插入正确的盘或选择其他 目录."
click id=1
wait-gone
wait-window class=TNewDiskForm
set-text class=Edit value="  C:\\\\别的 盘  "
click label="确认"
wait-window class=TWizardForm caption=安装完成 timeout=120
click label~="完成"
wait-exit code=0
SCENARIO
    run_robot "$robot" "$work/prompt.scenario" 'C:\disks\DISK1\SETUP.EXE'
    [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (disk prompt)"
    expect_installed 分盘产品 3
  else
    mv "$drive_c/disks/DISK3/SETUP.3" "$work/"
    snapshot before
    # Cancel asks whether to leave: No keeps the prompt, Yes rolls back.
    cat >"$work/prompt.scenario" <<SCENARIO
timeout 30
$walk_to_install
$prompt_texts
click label="取消"
wait-window caption=退出安装 class=#32770
click id=7
wait-gone
wait-window class=TNewDiskForm
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=1602 timeout=120
SCENARIO
    run_robot "$robot" "$work/prompt.scenario" 'C:\disks\DISK1\SETUP.EXE'
    [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (disk prompt cancelled)"
    # Nothing is kept: the product has no uninstall support, so not even
    # the uninstaller is installed.
    same_as before
    expect_no_temp_dir
  fi
  ;;
damaged)
  # The byte flipped lies in the middle of the second file's data, so the
  # first file is in place when the damage is found.
  random_files 3 150000
  product_toml "$work/damaged.toml" 损坏产品 3
  build_product "$work/damaged.toml"
  flip_byte "$drive_c/setup/SETUP.1" 225000
  snapshot before
  error_box='wait-window class=#32770 caption="C:\\损坏产品\\FILE2.DAT" timeout=120
expect id=0xFFFF text="当尝试拷贝文件时发生错误.\r\n\r\n源文件已破损\r\n\n\n单击\"重试\"再尝试, \"忽略\"放弃这个文件(不推荐), 或\"中止\"取消安装."'
  # Abort: everything is rolled back.
  cat >"$work/damaged.scenario" <<SCENARIO
timeout 30
$walk_to_install
$error_box
click id=3
wait-exit code=1603 timeout=120
SCENARIO
  run_robot "$robot" "$work/damaged.scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (damaged, Abort)"
  # Nothing is kept (no uninstall support).
  same_as before
  expect_no_temp_dir
  # Retry reads the piece again and finds it damaged again; Ignore gives
  # the file up and the installation goes on with the next one.
  cat >"$work/damaged.scenario" <<SCENARIO
timeout 30
$walk_to_install
$error_box
click id=4
wait-gone
$error_box
click id=5
wait-window class=TWizardForm caption=安装完成 timeout=120
click label~="完成"
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/damaged.scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (damaged, Retry and Ignore)"
  cmp -s "$work/data/FILE1.DAT" "$drive_c/损坏产品/FILE1.DAT" || fail "FILE1.DAT not installed"
  cmp -s "$work/data/FILE3.DAT" "$drive_c/损坏产品/FILE3.DAT" || fail "FILE3.DAT not installed"
  [ ! -e "$drive_c/损坏产品/FILE2.DAT" ] || fail "the damaged FILE2.DAT was installed"
  ls "$drive_c/损坏产品" | grep -qi '\.tmp$' && fail "a temporary file is left"
  ;;
dir-error)
  # A drive that is not ready passes neither the wizard's check nor the
  # builder's (a path starts with a directory constant), so a plain file
  # stands in the way: of the application directory itself, or of a
  # directory item made after the application directory.
  random_files 1 1000
  # The exception box adds no full stop after the closing quote, which
  # sorts before it.
  # plain file in the way | more manifest lines | directory refused
  dir='C:\目录错误\子目录'
  while IFS='|' read -r blocker more refused; do
    [ -z "$blocker" ] || : >"$drive_c/$blocker"
    product_toml "$work/direrr.toml" 目录错误 1 '"own_app_folder"' "$more"
    build_product "$work/direrr.toml"
    snapshot before
    cat >"$work/direrr.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=#32770 text~="安装程序不能建立目录" timeout=60
expect id=0xFFFF text="安装程序不能建立目录\"$refused\""
click id=1
wait-gone
wait-window class=#32770 text~="安装程序不能完成"
expect id=0xFFFF text="安装程序不能完成.\r\n\r\n请纠正错误然后再运行安装程序."
click id=1
wait-exit code=1603 timeout=60
SCENARIO
    run_robot "$robot" "$work/direrr.scenario" 'C:\setup\SETUP.EXE' "/DIR=$dir"
    [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (directory $dir)"
    # The directories made before the failure are gone again.
    same_as before
    [ -z "$blocker" ] || rm "$drive_c/$blocker"
  done <<'CASES'
目录错误||C:\\目录错误
windows/QZBLOCK|[[dirs]]\npath = "{win}\\\\QZBLOCK\\\\数据"|C:\\windows\\QZBLOCK
CASES
  ;;
busy | busy-norestart)
  # The old file is held open without sharing by a helper process: it can
  # be neither deleted nor replaced until the next start of Windows.
  random_files 1 5000
  # With uninstall support the undo record is read back below; not posing
  # as NT 3.51, where it brings an uninstall icon in Wine's own Program
  # Manager (see walk_and_install).
  options='"own_app_folder", "uninstall_support"'
  [ "$QZ_WINVER" = nt351 ] && options='"own_app_folder"'
  product_toml "$work/busy.toml" 忙文件 0 "$options" \
    '[[files]]\nsource = "data/FILE1.DAT"\ndest_path = "{win}\\\\QZBUSY.DAT"\nflags = ["defer_if_busy"]'
  build_product "$work/busy.toml" --uninstaller "$(qz_win_path "$uninstaller")"
  printf 'old contents' >"$drive_c/windows/QZBUSY.DAT"
  qz_wine "$holdfile" 'C:\windows\QZBUSY.DAT' 'C:\held.txt' 'C:\release.txt' \
    </dev/null >"$work/holdfile.out" 2>&1 &
  holder=$!
  wait_for_file "$drive_c/held.txt"
  if [ "$case" = busy ]; then
    cat >"$work/busy.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=TWizardForm caption=安装完成 timeout=120
expect class=TLabel label~="要完成" text="要完成 忙文件 的安装，安装程序必须重新启动你的计算机.你是否愿意现在立即重新启动呢?"
expect class=Button label="Y是的, 现在立即重新启动计算机" checked=yes
sleep 0.5
screenshot file=$shots/8-finished-restart.png
check class=Button label="N不, 稍侯我会自行重新启动计算机"
expect class=Button label="Y是的, 现在立即重新启动计算机" checked=no
click label~="完成"
wait-exit code=3010
SCENARIO
    run_robot "$robot" "$work/busy.scenario" 'C:\setup\SETUP.EXE'
  else
    # The log's name has a blank and Chinese characters, as users' have.
    cat >"$work/busy.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=TWizardForm caption=安装完成 timeout=120
expect class=TLabel label~="安装程序已经完成" text~="安装程序已经完成把 忙文件 安装到你的计算机上."
click label~="完成"
wait-exit code=3010
SCENARIO
    run_robot "$robot" "$work/busy.scenario" 'C:\setup\SETUP.EXE' /NORESTART '/LOG=C:\安装 日志.txt'
  fi
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc ($case)"
  if [ "$case" = busy-norestart ]; then
    iconv -f GBK -t UTF-8 "$drive_c/安装 日志.txt" 2>/dev/null | tr -d '\r' >"$work/run.log" ||
      fail "no run log"
    for line in 'File deferred to the restart (in use): C:\windows\QZBUSY.DAT <- C:\windows\' \
      'Setup ends with exit code 3010'; do
      grep -qF "$line" "$work/run.log" || fail "the run log lacks '$line': $(cat "$work/run.log")"
    done
    ! grep -q 'Restart now' "$work/run.log" || fail "the restart was asked about: $(cat "$work/run.log")"
  fi
  # No restart: the helper still runs and holds the old file.
  kill -0 "$holder" 2>/dev/null || fail "the holding process has ended: was Windows restarted?"
  [ "$(cat "$drive_c/windows/QZBUSY.DAT")" = 'old contents' ] || fail "the busy file was changed"
  # The new contents wait beside it under a temporary name.
  tmp=
  for f in "$drive_c"/windows/*.tmp; do
    cmp -s "$f" "$work/data/FILE1.DAT" && tmp=$(basename "$f")
  done
  [ -n "$tmp" ] || fail "no temporary file with the new contents in the Windows folder"
  # The file's undo record names the waiting file as its second text, so
  # an uninstallation can take that one back too.
  [ "$QZ_WINVER" = nt351 ] ||
    qz_wine "$qzsetup" inspect log 'C:\忙文件\UNINST1.000' </dev/null 2>/dev/null | tr -d '\r' >"$work/log.json"
  [ "$QZ_WINVER" = nt351 ] || python3 - "$work/log.json" "$tmp" <<'PYTHON' || fail "undo log: $(cat "$work/log.json")"
import json, sys
records = json.load(open(sys.argv[1], encoding="utf-8"))["records"]
texts = [r["Texts"] for r in records if r["Texts"][:1] == ["C:\\windows\\QZBUSY.DAT"]]
sys.exit(texts != [["C:\\windows\\QZBUSY.DAT", "C:\\windows\\" + sys.argv[2]]])
PYTHON
  if [ "$QZ_WINVER" = win95 ]; then
    # WININIT.EXE's list: "new=old", short names.
    tr -d '\r' <"$drive_c/windows/WININIT.INI" >"$work/wininit.ini" 2>/dev/null ||
      fail "no WININIT.INI"
    grep -qix '\[rename\]' "$work/wininit.ini" || fail "WININIT.INI lacks [rename]: $(cat "$work/wininit.ini")"
    grep -qiF "C:\\windows\\QZBUSY.DAT=C:\\windows\\$tmp" "$work/wininit.ini" ||
      fail "WININIT.INI lacks the move of $tmp: $(cat "$work/wininit.ini")"
  else
    # MoveFileEx's list: pairs of NT names, old then new (the new one
    # marked with "!" when it may replace an existing file).
    qz_reg_query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
      /v PendingFileRenameOperations >"$work/pending.txt"
    grep -qiF -e "C:\\windows\\$tmp\\0\\??\\C:\\windows\\QZBUSY.DAT" \
      -e "C:\\windows\\$tmp\\0!\\??\\C:\\windows\\QZBUSY.DAT" "$work/pending.txt" ||
      fail "the move of $tmp is not pending: $(cat "$work/pending.txt")"
  fi
  : >"$drive_c/release.txt"
  wait "$holder"
  ;;
progman | progman-unfinished)
  # The test's Program Manager serves DDE under Wine's null graphics driver;
  # under X, Wine's explorer would serve "PROGMAN" itself.
  qz_reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /d null || fail "no null graphics driver"
  for key in "$QZ_SOFTWARE_KEY\\Sample" 'HKCU\Software\Sample'; do
    qz_reg_add "$key" >/dev/null
  done
  # Taken before Program Manager starts: a snapshot restarts Wine (which
  # then comes up with the null driver).
  snapshot before
  qz_wine "$progman" --state "$(qz_win_path "$work/progman.state")" \
    --log "$(qz_win_path "$work/progman.log")" </dev/null >/dev/null 2>&1 &
  for ((i = 0; i < 600; i++)); do
    grep -q READY "$work/progman.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q READY "$work/progman.log" || fail "the test Program Manager did not start"
  walk_and_install icons
  check_files
  # The group and its items as Program Manager keeps them: name, command
  # line, icon file, icon index, working directory.
  iconv -f GBK -t UTF-8 "$work/progman.state" >"$work/groups" || fail "no Program Manager state"
  cat >"$work/groups.expected" <<'GROUPS'
G 示例软件
I 示例软件|C:\示例软件\SAMPLE.EXE|||C:\示例软件
I 自述文件|C:\windows\NOTEPAD.EXE C:\示例软件\README.TXT|C:\windows\NOTEPAD.EXE|0|
I 反安装 示例软件|C:\windows\DEDARU32.EXE /U "C:\示例软件\UNINST0.000" "C:\示例软件\UNINST1.000"|||C:\windows
GROUPS
  diff -u "$work/groups.expected" "$work/groups" >"$work/diff" ||
    fail "Program Manager's groups: $(cat "$work/diff")"
  # The uninstaller started with the uninstall icon's command line.
  cmd=$(sed -n 's/^I 反安装 示例软件|\([^|]*\)|.*/\1/p' "$work/groups")
  eval "args=($(printf '%s' "$cmd" | sed 's/\\/\\\\/g'))"
  if [ "$case" = progman-unfinished ]; then
    # A file held open without sharing that cannot be deleted at the next
    # restart either (Wine queues no restart move while their list is not
    # a REG_MULTI_SZ): the removal leaves it, and the uninstall icon in its
    # group, which starts the uninstaller again once the file is free.
    restart_moves off
    hold_file "$holdfile" 'C:\示例软件\SAMPLE.EXE'
    cat >"$work/unfinished.scenario" <<'SCENARIO'
timeout 30
wait-window caption="反安装" text~="你确定要从你的计算机完全清除"
click label="是(Y)"
wait-window caption="反安装" text~="的反安装已经完成, 但以下项目不能被清除:\r\n\r\nC:\\示例软件\\SAMPLE.EXE\r\n"
expect id=0xFFFF text~="反安装图标 \"反安装 示例软件\" 仍然保留, 再次运行它就可以完成清除."
click id=1
wait-exit code=1603
SCENARIO
    run_robot "$robot" "$work/unfinished.scenario" "${args[@]}"
    [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (unfinished removal)"
    # The group keeps the uninstall icon alone.
    iconv -f GBK -t UTF-8 "$work/progman.state" >"$work/groups"
    cat >"$work/groups.expected" <<'GROUPS'
G 示例软件
I 反安装 示例软件|C:\windows\DEDARU32.EXE /U "C:\示例软件\UNINST0.000" "C:\示例软件\UNINST1.000"|||C:\windows
GROUPS
    diff -u "$work/groups.expected" "$work/groups" >"$work/diff" ||
      fail "Program Manager's groups after the unfinished removal: $(cat "$work/diff")"
    release_file
    restart_moves on
    cmd=$(sed -n 's/^I 反安装 示例软件|\([^|]*\)|.*/\1/p' "$work/groups")
    eval "args=($(printf '%s' "$cmd" | sed 's/\\/\\\\/g'))"
  fi
  cat >"$work/uninstall.scenario" <<'SCENARIO'
timeout 30
wait-window caption="反安装" text~="你确定要从你的计算机完全清除"
click label="是(Y)"
wait-window caption="反安装" text~="已经成功地从你的计算机清除"
click id=1
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/uninstall.scenario" "${args[@]}"
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (uninstaller)"
  iconv -f GBK -t UTF-8 "$work/progman.state" >"$work/groups"
  [ ! -s "$work/groups" ] || fail "Program Manager still has: $(cat "$work/groups")"
  # Kept by design: the DATA directory marked to be kept (and so the
  # application directory), and SAMPLE.DLL, a counted shared file, which
  # has neither a count nor a removal record below Windows 4.
  rmdir "$drive_c/示例软件/DATA" "$drive_c/示例软件" || fail "more than the kept directory is left"
  rm "$drive_c/$QZ_SYSTEM_DIR/SAMPLE.DLL" || fail "SAMPLE.DLL is not there"
  same_as before
  ;;
readme)
  # A program of our own opens .txt documents; it and the run items write
  # their command lines into marker files.  The opener shows a box when
  # done, which the robot waits for (it ends what is left running).
  mkdir -p "$drive_c/测试 工具" "$drive_c/markers"
  cp "$marker" "$drive_c/测试 工具/qzmarker.exe"
  cat >"$work/assoc.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\.txt]
@="QzTestText"

[HKEY_CLASSES_ROOT\QzTestText\shell\open\command]
@="\"C:\\测试 工具\\qzmarker.exe\" --box C:\\markers\\readme.log \"%1\""
REG
  qz_reg_import "$work/assoc.reg" || fail "could not register the .txt association"
  printf 'read me\r\n' >"$work/README.TXT"
  random_files 1 100
  product_toml "$work/readme.toml" 自述产品 1 '"own_app_folder"' \
    '[[files]]\nsource = "README.TXT"\ndest_path = "{app}\\\\README.TXT"\nflags = ["readme"]\n
[[run]]\nexe_path = "{sd}\\\\测试 工具\\\\qzmarker.exe"\narguments = "C:\\\\markers\\\\run.log waited"\n
[[run]]\nexe_path = "{sd}\\\\测试 工具\\\\qzmarker.exe"\narguments = "C:\\\\markers\\\\run.log {app}"\nflags = ["no_wait"]'
  build_product "$work/readme.toml"
  cat >"$work/readme.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=TWizardForm caption=安装完成 timeout=120
expect class=Button label="是的,我会喜欢浏览 README 文件" checked=yes
click label~="完成"
wait-window class=#32770 caption=qzmarker
expect id=0xFFFF text~="README.TXT"
click id=1
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/readme.scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (readme)"
  wait_for_file "$drive_c/markers/readme.log"
  # Run items in file order, each a quoted path (it holds a blank), one
  # blank and the expanded arguments; the first was waited for, so its
  # line comes first.
  iconv -f GBK -t UTF-8 "$drive_c/markers/run.log" | tr -d '\r' >"$work/run.log"
  printf '%s\n' '"C:\测试 工具\qzmarker.exe" C:\markers\run.log waited' \
    '"C:\测试 工具\qzmarker.exe" C:\markers\run.log C:\自述产品' >"$work/run.expected"
  diff -u "$work/run.expected" "$work/run.log" >"$work/diff" || fail "run items: $(cat "$work/diff")"
  # The shell hands the document to its program by its name.
  iconv -f GBK -t UTF-8 "$drive_c/markers/readme.log" | tr -d '\r' >"$work/readme.log"
  grep -qiF 'README.TXT' "$work/readme.log" || fail "README not opened: $(cat "$work/readme.log")"
  # A README whose program cannot be started: the box, then setup ends as
  # usual.
  rm -rf "${drive_c:?}/自述产品"
  cat >"$work/broken.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\.qzx]
@="QzBroken"

[HKEY_CLASSES_ROOT\QzBroken\shell\open\command]
@="\"C:\\nowhere\\none.exe\" \"%1\""
REG
  qz_reg_import "$work/broken.reg" || fail "could not register the .qzx association"
  cp "$work/README.TXT" "$work/README.QZX"
  product_toml "$work/broken.toml" 自述产品 1 '"own_app_folder"' \
    '[[files]]\nsource = "README.QZX"\ndest_path = "{app}\\\\README.QZX"\nflags = ["readme"]'
  build_product "$work/broken.toml"
  cat >"$work/broken.scenario" <<SCENARIO
timeout 30
$walk_to_install
wait-window class=TWizardForm caption=安装完成 timeout=120
expect class=Button label="是的,我会喜欢浏览 README 文件" checked=yes
click label~="完成"
wait-window class=#32770 text~="README"
expect id=0xFFFF text="An error occurred while trying to open the README file."
click id=1
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/broken.scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (README not opened)"
  ;;
single)
  [ -n "$loader" ] || fail "single: no loader named"
  build_setup_from "$qzsetup" "$sample/setup.toml" 'C:\dl' --setup-exe "$(qz_win_path "$setup_exe")" \
    --uninstaller "$(qz_win_path "$uninstaller")" --loader "$(qz_win_path "$loader")" \
    --single-file SAMPLE.EXE
  [ "$(ls "$drive_c/dl")" = SAMPLE.EXE ] || fail "the single build wrote: $(ls "$drive_c/dl")"
  setup_cmd=('C:\dl\SAMPLE.EXE' '/DIR=C:\ONE')
  walk_and_install
  check_files "$drive_c/ONE"
  setup_cmd=('C:\setup\SETUP.EXE' '/DIR=C:\TWO')
  walk_and_install
  # The uninstall logs and the INI entries name their own folder; with the
  # folder's name taken out, everything is the same.
  for dir in ONE TWO; do
    (cd "$drive_c/$dir" && find . -printf '%y %p\n' | LC_ALL=C sort &&
      find . -type f ! -name 'UNINST*' ! -name SAMPLE.INI -print0 | xargs -0 md5sum |
      LC_ALL=C sort && sed "s/C:\\\\$dir/{app}/g" SAMPLE.INI) >"$work/$dir.tree"
  done
  diff -u "$work/TWO.tree" "$work/ONE.tree" >"$work/diff" ||
    fail "the single file installed another tree: $(cat "$work/diff")"
  leftover=$(find "$drive_c" -maxdepth 6 -name 'qzl-*.tmp' 2>/dev/null)
  [ -z "$leftover" ] || fail "the loader left: $leftover"
  ;;
linux-built)
  [ -x "$linux_qzsetup" ] || { echo "no Linux build of qzsetup at '$linux_qzsetup'"; exit "$QZ_SKIP"; }
  "$linux_qzsetup" --version | grep -q '^compression: libdeflate ' ||
    fail "the Linux qzsetup does not compress with libdeflate: $("$linux_qzsetup" --version)"
  cp -r "$sample" "$work/product"
  # 3 MiB of text lines and noise: with a budget of 8 MiB, files over
  # 1 MiB are compressed in parts of 1 MiB.
  python3 -c '
import random, sys
r = random.Random(7)
out = bytearray()
while len(out) < 3 * 1048576 + 17:
    out += r.randbytes(4096) if r.random() < 0.25 else b"".join(
        b"line %d %d\r\n" % (len(out), r.getrandbits(20)) for _ in range(200))
sys.stdout.buffer.write(out[:3 * 1048576 + 17])' >"$work/product/files/BIG.DAT"
  printf '\n[[files]]\nsource = "files/BIG.DAT"\ndest_path = "{app}\\\\BIG.DAT"\n' \
    >>"$work/product/setup.toml"
  rm -rf "$drive_c/setup"
  "$linux_qzsetup" build "$work/product/setup.toml" -o "$drive_c/setup" --memory 8 \
    --setup-exe "$setup_exe" --uninstaller "$uninstaller" >"$work/build.out" 2>&1 ||
    fail "qzsetup build: $(cat "$work/build.out")"
  expect_text "$work/build.out" "compressed with libdeflate "
  walk_and_install
  check_files
  cmp -s "$work/product/files/BIG.DAT" "$drive_c/示例软件/BIG.DAT" || fail "BIG.DAT differs"
  ;;
*)
  echo "install: unknown case '$case'" >&2
  exit 2
  ;;
esac
if [ -n "${QZ_SCREENSHOT_DIR:-}" ] && ls "$shots"/*.png >/dev/null 2>&1; then
  mkdir -p "$QZ_SCREENSHOT_DIR/$QZ_WINVER"
  cp "$shots"/*.png "$QZ_SCREENSHOT_DIR/$QZ_WINVER/"
fi
echo "ok: install $case"
