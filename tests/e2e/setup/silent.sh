#!/usr/bin/env bash
# Unattended installations and removals of the sample setup: no robot, no
# window; the exit code and the run log tell what happened.
#   silent.sh SETUP_EXE QZSETUP_EXE UNINSTALLER_EXE HOLDER_EXE CASE
# CASE:
#   install   /S /DIR= /LOG=: exit 0, the tree of the interactive
#             installation in the chosen directory, a log naming every file;
#             then the uninstaller with /S /LOG=: exit 0, the system as before
#             but for the shared file, which the unattended answer keeps
#   damaged   a damaged piece of file data: exit 1603, the system as before
#             (but for the directory marked to be kept), the log tells which
#             file failed and that the run rolled back
#   refused   /DIR= with a UNC path: exit 1603, nothing changed, the log
#             names the refusal
#   no-folder a setup without a folder of its own, /S /DIR=: exit 0, its
#             file in the Windows directory, the directory of /DIR= not
#             made, the log saying why /DIR= was ignored
#   busy      the shared library in use, /S /NORESTART: exit 3010, the new
#             file waits for the restart, which does not come
#   restart   the same without /NORESTART: setup starts the restart, 1641
set -uo pipefail
setup_exe=$1 qzsetup=$2 uninstaller=$3 holder=$4 case=$5
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)
sample=$QZ_SOURCE_DIR/examples/sample
app_win='C:\静默软件'
app=$drive_c/静默软件
# shellcheck source=sample_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/setup/sample_lib.sh"

rm -rf "$drive_c/setup"
build_setup_from "$qzsetup" "$sample/setup.toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")" \
  --uninstaller "$(qz_win_path "$uninstaller")"
# Parent keys that the installation would create stay after removal by
# design; a machine that has them already is the fair comparison.
for key in "$QZ_SOFTWARE_KEY\\Sample" 'HKCU\Software\Sample' \
  "$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"; do
  qz_reg_add "$key" >/dev/null
done
snapshot before

case $case in
install)
  # A mistyped option is ignored, and named in the log.
  run_silent 0 'C:\setup\SETUP.EXE' /S /SILENT "/DIR=$app_win" '/LOG=C:\setup\setup.log'
  check_files "$app"
  log_has "$drive_c/setup/setup.log" 'Setup 0.1.0 started: ' 'Elevated: ' \
    'Unknown option ignored: /SILENT' 'Options: unattended' "Destination directory: $app_win" \
    "Directory created: $app_win\\DOCS" "File installed: $app_win\\SAMPLE.EXE" \
    'File installed: C:\windows\system32\SAMPLE.DLL' "File installed: $app_win\\README.TXT" \
    "File installed: $app_win\\DOCS\\README.TXT" "File installed: $app_win\\DOCS\\HELP.TXT" \
    "File installed: $app_win\\SAMPLE.INI" "INI entry written: $app_win\\SAMPLE.INI [Settings]" \
    'Registry entry written: HKLM\Software\Sample\示例软件 Path' \
    "Uninstall log saved: $app_win\\UNINST1.000" 'Installation completed' \
    'Run item not started (unattended): C:\windows\NOTEPAD.EXE' 'Setup ends with exit code 0'
  if [ "$QZ_WINVER" != nt351 ]; then
    log_has "$drive_c/setup/setup.log" 'Shell link created: ' 'Uninstaller registered'
  fi
  # The quiet removal as deployment tools run it: the entry's
  # UninstallString with /S (and here /LOG=) appended; NT 3.51 has no entry.
  if [ "$QZ_WINVER" = nt351 ]; then
    uninstall_string="\"C:\\windows\\DEDARU32.EXE\" /U \"$app_win\\UNINST0.000\" \"$app_win\\UNINST1.000\""
  else
    uninstall_string=$(qz_reg_query \
      "$QZ_SOFTWARE_KEY\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\示例软件 1.2_qz1" \
      /v UninstallString | sed -n 's/.*REG_SZ *//p' | tr -d '\r')
    [ -n "$uninstall_string" ] || fail "no UninstallString"
  fi
  eval "uninstall_cmd=($(printf '%s' "$uninstall_string" | sed 's/\\/\\\\/g'))"
  run_silent 0 "${uninstall_cmd[@]}" /S '/LOG=C:\setup\uninst.log'
  log_has "$drive_c/setup/uninst.log" "Uninstaller 0.1.0 started: " \
    "Removed: ukRemoveFile $app_win\\SAMPLE.EXE" 'Uninstaller ends with exit code 0'
  if [ "$QZ_WINVER" != nt351 ]; then
    # Shared-use counts exist from Windows 4 on; before, the file is no
    # product's own and stays all the same.
    log_has "$drive_c/setup/uninst.log" 'Box "清除共享的文件吗?"' 'Answer: No (unattended)'
  fi
  # The kept DATA directory holds the application directory, as after the
  # interactive removal; the shared library stays: nobody said Yes.
  rmdir "$app/DATA" "$app" || fail "more than the kept directory is left"
  [ -f "$drive_c/$QZ_SYSTEM_DIR/SAMPLE.DLL" ] || fail "the shared file was removed unasked"
  if [ "$QZ_WINVER" = nt351 ]; then
    # Wine's own Program Manager keeps the group as a Start-menu folder of
    # its own making (see docs/testing.md); the group itself is gone.
    same_as before "^$QZ_SYSTEM_DIR/SAMPLE\\.DLL\$" 'the shared file stays: nobody said Yes' \
      'Start Menu/Programs/示例软件$' "Wine's own Program Manager keeps the group's folder" \
      '^HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced$' \
      "Wine's explorer, started to serve Program Manager, makes its settings key"
  else
    same_as before "^$QZ_SYSTEM_DIR/SAMPLE\\.DLL\$" 'the shared file stays: nobody said Yes'
  fi
  ;;
damaged)
  # One byte in the middle of the data of the largest file.
  disk=$drive_c/setup/SETUP.1
  size=$(stat -c %s "$disk")
  printf '\x55' | dd of="$disk" bs=1 seek=$((size / 2)) conv=notrunc status=none
  run_silent 1603 'C:\setup\SETUP.EXE' /S "/DIR=$app_win" '/LOG=C:\setup\setup.log'
  log_has "$drive_c/setup/setup.log" 'File failed: ' 'Answer: Abort (unattended)' 'Rolling back' \
    'Rollback completed' 'Setup ends with exit code 1603'
  # The kept DATA directory has no record to take it back, so it and the
  # application directory holding it stay, empty.
  rmdir "$app/DATA" "$app" || fail "more than the kept directory is left"
  same_as before
  expect_no_temp_dir
  ;;
refused)
  run_silent 1603 'C:\setup\SETUP.EXE' /S '/DIR=\\server\share\app' '/LOG=C:\setup\setup.log'
  log_has "$drive_c/setup/setup.log" 'Destination directory refused: \\server\share\app' \
    'Setup ends with exit code 1603'
  same_as before
  expect_no_temp_dir
  ;;
no-folder)
  printf 'no folder\r\n' >"$work/QZNOFOLD.TXT"
  cat >"$work/nofolder.toml" <<'TOML'
[setup]
product_name = "无目录"
min_nt_version = "3.51"

[[files]]
source = "QZNOFOLD.TXT"
dest_path = '{app}\QZNOFOLD.TXT'
TOML
  rm -rf "$drive_c/nofolder"
  build_setup_from "$qzsetup" "$work/nofolder.toml" 'C:\nofolder' \
    --setup-exe "$(qz_win_path "$setup_exe")"
  grep -qF 'warning: 1 file goes to {app}, but the options lack own_app_folder' "$work/build.out" ||
    fail "the build did not warn: $(cat "$work/build.out")"
  run_silent 0 'C:\nofolder\SETUP.EXE' /S "/DIR=$app_win" '/LOG=C:\nofolder\setup.log'
  log_has "$drive_c/nofolder/setup.log" \
    "/DIR=$app_win ignored: the setup has no folder of its own (option own_app_folder), its application directory is the Windows directory" \
    'Destination directory: C:\windows' 'File installed: C:\windows\QZNOFOLD.TXT' \
    'Setup ends with exit code 0'
  cmp -s "$work/QZNOFOLD.TXT" "$drive_c/windows/QZNOFOLD.TXT" ||
    fail "the file is not in the Windows directory"
  [ ! -e "$app" ] || fail "the ignored /DIR= directory was made"
  ;;
busy | restart)
  # An older library without a version resource, kept open by another
  # program: setup replaces it at the restart.  Without /NORESTART setup
  # starts the restart itself (Wine's ExitWindowsEx reports success and
  # lets the process end on its own).
  dll=$drive_c/$QZ_SYSTEM_DIR/SAMPLE.DLL
  printf 'old library' >"$dll"
  snapshot before
  rm -f "$work/ready"
  qz_wine "$holder" 'C:\windows\system32\SAMPLE.DLL' "$(qz_win_path "$work/ready")" \
    "$(qz_win_path "$work/release")" </dev/null >/dev/null 2>&1 &
  holder_pid=$!
  trap ': >"$work/release"; wait "$holder_pid" 2>/dev/null' EXIT
  for _ in $(seq 600); do
    [ -f "$work/ready" ] && break
    kill -0 "$holder_pid" 2>/dev/null || fail "the holder ended before holding the file"
    sleep 0.1
  done
  [ -f "$work/ready" ] || fail "the holder did not take the file"
  if [ "$case" = busy ]; then
    run_silent 3010 'C:\setup\SETUP.EXE' /S /NORESTART "/DIR=$app_win" '/LOG=C:\setup\setup.log'
    log_has "$drive_c/setup/setup.log" \
      'A restart completes the installation: not restarting (/NORESTART)' \
      'Setup ends with exit code 3010'
  else
    run_silent 1641 'C:\setup\SETUP.EXE' /S "/DIR=$app_win" '/LOG=C:\setup\setup.log'
    log_has "$drive_c/setup/setup.log" 'A restart completes the installation: restarting' \
      'Restarting the computer' 'Setup ends with exit code 1641'
  fi
  log_has "$drive_c/setup/setup.log" \
    'File deferred to the restart (in use): C:\windows\system32\SAMPLE.DLL <- C:\windows\system32\qz-'
  [ "$(cat "$dll")" = 'old library' ] || fail "the library in use was replaced at once"
  ls "$drive_c/$QZ_SYSTEM_DIR"/qz-?????.tmp >/dev/null 2>&1 ||
    fail "the new library does not wait for the restart"
  cmp -s "$sample/files/SAMPLE.EXE" "$app/SAMPLE.EXE" || fail "the other files were not installed"
  ;;
*)
  echo "silent: unknown case '$case'" >&2
  exit 2
  ;;
esac
echo "ok: silent $case"
