#!/usr/bin/env bash
# Libraries planted beside the loader, setup and the uninstaller under the
# names of libraries they must not take from their own folder (MPR.DLL;
# beside the loader also the C runtime of the shipped programs, CRTDLL.DLL):
# none is loaded through a whole unattended installation from a single file
# and from disk, which reads an existing file's version through VERSION.DLL,
# and a removal.  qzplanted.dll appends its path to C:\planted.log whenever
# it is loaded; a probe that imports MPR.DLL shows first that Wine does load
# such a library beside a program that asks for it.
#
# Wine prefers its builtin libraries to one found beside a program; the test
# sets these names to prefer the library found, as Windows does.  VERSION.DLL
# is left out: Wine's own USER32 imports it, so Wine would load a planted
# copy beside any program (Windows' does not).  Wine has no KnownDLLs either:
# that the C runtime of setup and the uninstaller comes from the system
# directory on Windows is checked in their files (ship.load_config.*).
#   planted_dlls.sh SETUP_EXE QZSETUP_EXE UNINSTALLER_EXE LOADER_EXE PLANTED_DLL PROBE_EXE
set -uo pipefail
setup_exe=$1 qzsetup=$2 uninstaller=$3 loader=$4 planted=$5 probe=$6
# shellcheck source=../e2e_lib.sh
. "$QZ_SOURCE_DIR/tests/e2e/e2e_lib.sh"
drive_c=$(qz_drive_c)
loaded=$drive_c/planted.log

# plant DIR NAME...: a copy of the planted library in DIR under each NAME.
plant() {
  local dir=$1 name
  shift
  mkdir -p "$dir"
  for name in "$@"; do
    cp "$planted" "$dir/$name"
  done
}

# The proof that the test can see anything.
plant "$drive_c/probe" mpr.dll
cp "$probe" "$drive_c/probe/"
run_silent 0 'C:\probe\qzimportprobe.exe'
grep -qiF 'C:\probe\mpr.dll' "$loaded" 2>/dev/null ||
  fail "Wine did not load mpr.dll planted beside a program that imports it: $(cat "$loaded" 2>/dev/null)"
rm -f "$loaded"

# One file whose version setup reads from the file already in its place:
# the uninstaller (a version resource of its own) lies there and is newer,
# so a file step that could read versions keeps it.
cat >"$work/setup.toml" <<'TOML'
[setup]
product_name = "植入测试"
target_folder_name = "植入测试"
min_windows_version = "4.0"
min_nt_version = "3.51"
options = ["uninstall_support", "own_app_folder"]

[[files]]
source = "payload.bin"
dest_path = "{app}\\OLDER.EXE"
version = "0.0.0.1"
replace_mode = "keep_newer_quietly"
TOML
head -c 5000 /dev/urandom >"$work/payload.bin"
build_setup_from "$qzsetup" "$work/setup.toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")" \
  --uninstaller "$(qz_win_path "$uninstaller")"
build_setup_from "$qzsetup" "$work/setup.toml" 'C:\dl' --setup-exe "$(qz_win_path "$setup_exe")" \
  --uninstaller "$(qz_win_path "$uninstaller")" --loader "$(qz_win_path "$loader")" \
  --single-file PLANTED.EXE
plant "$drive_c/setup" mpr.dll
plant "$drive_c/dl" mpr.dll crtdll.dll
for app in ONE TWO; do
  mkdir -p "$drive_c/$app"
  cp "$uninstaller" "$drive_c/$app/OLDER.EXE"
done

kept='File kept, it is as new as this one or newer: C:\'
run_silent 0 'C:\dl\PLANTED.EXE' /S '/DIR=C:\ONE' '/LOG=C:\dl\setup.log'
log_has "$drive_c/dl/setup.log" "${kept}ONE\\OLDER.EXE" 'Setup ends with exit code 0'
run_silent 0 'C:\setup\SETUP.EXE' /S '/DIR=C:\TWO' '/LOG=C:\setup\setup.log'
log_has "$drive_c/setup/setup.log" "${kept}TWO\\OLDER.EXE" 'Setup ends with exit code 0'

# The uninstaller, started from a folder of its own with the libraries
# beside it.
plant "$drive_c/uninst" mpr.dll
cp "$drive_c/windows/DEDARU32.EXE" "$drive_c/uninst/"
run_silent 0 'C:\uninst\DEDARU32.EXE' /U 'C:\TWO\UNINST0.000' 'C:\TWO\UNINST1.000' /S \
  '/LOG=C:\uninst\uninst.log'
log_has "$drive_c/uninst/uninst.log" 'Uninstaller ends with exit code 0'

[ ! -e "$loaded" ] || fail "planted libraries were loaded:
$(cat "$loaded")"
echo "ok: no planted library loaded"
