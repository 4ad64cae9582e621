# shellcheck shell=bash
# What the sample's installation leaves and what a rollback or removal must
# give back, for the scripts that install it (install.sh, silent.sh).  They
# set drive_c, sample and work and source e2e_lib.sh first.

# snapshot NAME: every path on drive C: (temporary folders and the setup
# folder left out) with the checksums of regular files outside the Windows
# folder, and the registry keys an installation touches.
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

# same_as NAME [PATTERN]: drive C: and the registry match snapshot NAME, but
# for the uninstaller, which stays in the Windows folder by design, and the
# paths matching the extended regular expression PATTERN.
same_as() {
  local ignore=DEDARU32.EXE
  [ $# -ge 2 ] && ignore="$ignore|$2"
  snapshot now
  grep -v -i -E "$ignore" "$work/$1.files" >"$work/a.files"
  grep -v -i -E "$ignore" "$work/now.files" >"$work/b.files"
  diff -u "$work/a.files" "$work/b.files" >"$work/diff" ||
    fail "files differ from snapshot $1: $(cat "$work/diff")"
  diff -u "$work/$1.reg" "$work/now.reg" >"$work/diff" ||
    fail "registry differs from snapshot $1: $(cat "$work/diff")"
}

# check_files [APP]: the sample installed in APP (Linux path; default its
# own folder C:\示例软件), byte for byte and with its times.
check_files() {
  local app=${1:-$drive_c/示例软件} f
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

