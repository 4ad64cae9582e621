#!/usr/bin/env bash
# The sample setup installed through its wizard, checked from Linux, and
# removed again by the uninstaller it registered.
#   install.sh ROBOT SETUP_EXE QZSETUP_EXE UNINSTALLER_EXE CASE [LINUX_QZSETUP]
# CASE:
#   full     install, check files, registry, links and log; then run the
#            "UninstallString" as a user would: drive C: and the registry
#            are as before the installation, but for {win}\DEDARU32.EXE
#   files    install and check the files only (versions without an
#            uninstall entry in the registry)
#   cancel   a setup with large files, cancelled in the file step through
#            the exit question: everything is rolled back
#   linux-built  the sample and a larger file, built by the Linux build of
#            qzsetup (LINUX_QZSETUP: libdeflate for the files it holds in
#            memory, zlib in parts for the larger one): installed and checked
set -uo pipefail
robot=$1 setup_exe=$2 qzsetup=$3 uninstaller=$4 case=$5 linux_qzsetup=${6:-}
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)
sample=$QZ_SOURCE_DIR/examples/sample

# snapshot NAME: every path on drive C: (temporary folders left out) with
# the checksums of regular files outside the Windows folder, and the
# registry keys an installation touches.
snapshot() {
  local out=$work/$1
  (cd "$drive_c" && find . \( -path './windows/temp' -o -path './users/*/Temp' \
    -o -path './users/*/AppData/Local/Temp' -o -path './windows/Installer' -o -path './setup' \) -prune \
    -o -printf '%y %p\n' | LC_ALL=C sort) >"$out.files"
  (cd "$drive_c" && find . -path './windows' -prune -o -path './setup' -prune -o -type f -print0 |
    xargs -0 -r md5sum | LC_ALL=C sort) >>"$out.files"
  export_keys "$out.reg" 'HKLM\Software\Sample' 'HKCU\Software\Sample' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
}

# same_as NAME: drive C: and the registry match snapshot NAME, but for the
# uninstaller, which stays in the Windows folder by design.
same_as() {
  snapshot now
  grep -v -i 'DEDARU32.EXE' "$work/$1.files" >"$work/a.files"
  grep -v -i 'DEDARU32.EXE' "$work/now.files" >"$work/b.files"
  diff -u "$work/a.files" "$work/b.files" >"$work/diff" ||
    fail "files differ from snapshot $1: $(cat "$work/diff")"
  diff -u "$work/$1.reg" "$work/now.reg" >"$work/diff" ||
    fail "registry differs from snapshot $1: $(cat "$work/diff")"
}

# The wizard walked with its defaults, the README left unopened.  Posing as
# NT 3.51 no icons are made: Program Manager there is Wine's own, whose DDE
# replies the client cannot rely on (see docs/testing.md); the icon step
# through Program Manager is tested in the Windows tier with ours.
walk_and_install() {
  local icons=
  [ "$QZ_WINVER" = nt351 ] && icons='check class=Button label="不要建立任何图标"'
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
click label~="下一步"
wait-window class=TWizardForm caption=安装完成
expect class=TLabel label~="安装程序已经完成" text~="安装程序已经完成把 示例软件 安装到你的计算机上."
expect class=Button label~="README" checked=yes
uncheck class=Button label~="README"
click label~="完成"
wait-exit code=0
SCENARIO
  run_robot "$robot" "$work/install.scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (installation)"
}

check_files() {
  local app="$drive_c/示例软件" f
  for f in SAMPLE.EXE README.TXT SAMPLE.INI; do
    [ -f "$app/$f" ] || fail "$f not installed"
  done
  cmp -s "$sample/files/SAMPLE.EXE" "$app/SAMPLE.EXE" || fail "SAMPLE.EXE differs from its source"
  cmp -s "$sample/files/README.TXT" "$app/DOCS/README.TXT" || fail "DOCS\\README.TXT differs"
  cmp -s "$sample/files/HELP.TXT" "$app/DOCS/HELP.TXT" || fail "HELP.TXT differs"
  cmp -s "$sample/files/SAMPLE.DLL" "$drive_c/windows/system32/SAMPLE.DLL" || fail "SAMPLE.DLL differs"
  [ -d "$app/DATA" ] || fail "directory DATA not made"
  # The manifest's fixed time is a local time, which setup turns into UTC
  # with the time zone of the machine (Wine's is the host's).
  [ "$(stat -c %y "$app/SAMPLE.EXE" | cut -c1-16)" = "2024-03-01 09:00" ] ||
    fail "SAMPLE.EXE time $(stat -c %y "$app/SAMPLE.EXE")"
  [ -f "$drive_c/windows/DEDARU32.EXE" ] || fail "the uninstaller was not installed"
  ls "$app"/UNINST1.* >/dev/null 2>&1 || fail "no uninstall log saved"
  expect_no_temp_dir
}

rm -rf "$drive_c/setup"
build_setup_from "$qzsetup" "$sample/setup.toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")" \
  --uninstaller "$(qz_win_path "$uninstaller")"

case $case in
full)
  # Parent keys that the installation would create stay after removal by
  # design (records name the sample's own key, not its parents); a machine
  # that has them already is the fair comparison.
  for key in 'HKLM\Software\Sample' 'HKCU\Software\Sample' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'; do
    qz_reg_add "$key" >/dev/null
  done
  snapshot before
  walk_and_install
  check_files
  qz_reg_query 'HKLM\Software\Sample\示例软件' /v Path | grep -q 'C:\\示例软件' ||
    fail "registry value Path not written"
  links="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/示例软件"
  [ -f "$links/示例软件.lnk" ] || fail "no shell link for the program: $(ls -R "$drive_c/ProgramData/Microsoft/Windows/Start Menu" 2>&1)"
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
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
cancel)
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
  cat >"$work/cancel.scenario" <<'SCENARIO'
timeout 30
wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="I安装"
wait-window class=TInstallForm caption=安装
close
wait-window caption=退出安装 class=#32770
click id=6
wait-exit code=0 timeout=120
SCENARIO
  run_robot "$robot" "$work/cancel.scenario" 'C:\setup\SETUP.EXE'
  [ "$robot_rc" -eq 0 ] || fail "robot exit code $robot_rc (cancel)"
  # The uninstaller is a permanent file: a rollback leaves it by design.
  same_as before
  expect_no_temp_dir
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
echo "ok: install $case"
