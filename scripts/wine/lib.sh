# Shell helpers for running Windows programs under Wine; sourced by the other
# scripts here and by end-to-end test scripts.
#
# Inside a test (started through run.sh) these variables are set:
#   WINEPREFIX   the test's own copy of the template prefix
#   QZ_WINE_DIR  the build tree's Wine folder (templates, locale, display)
#   DISPLAY      the private Xvfb display of the test run
# and the functions below work on that prefix.

QZ_WINE=${QZ_WINE:-/usr/lib/wine/wine64}
QZ_WINESERVER=${QZ_WINESERVER:-/usr/lib/wine/wineserver}
QZ_WINE_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The environment every Wine process of the project gets.  A test may add
# DLL overrides of its own in QZ_EXTRA_DLLOVERRIDES (such as mountmgr.sys=d).
qz_wine_env() {
  local dir=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${QZ_EXTRA_DLLOVERRIDES:+;$QZ_EXTRA_DLLOVERRIDES}"
  export LOCPATH="$dir/locale"
  { export LC_ALL=zh_CN.UTF-8; } 2>/dev/null # bash itself cannot load it: harmless
  unset LANG LANGUAGE
  export WINEARCH=win64
  # The X resources of the display, none, from a file: without a resource
  # database libX11 looks for ~/.Xdefaults again at every lookup, and Wine
  # looks up font settings whenever a font is selected for drawing (a dozen
  # times per file the installation window shows).  A desktop session has
  # its database on the root window; a bare Xvfb has none.
  [ -f "$dir/Xresources" ] || : >"$dir/Xresources"
  export XENVIRONMENT="$dir/Xresources"
}

# Compiles the glibc zh_CN.UTF-8 locale into the Wine folder (no change to
# the system); without it Wine drops non-ASCII arguments and file names.
qz_make_locale() {
  local dir=$1
  if [ ! -f "$dir/locale/zh_CN.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$dir/locale"
    # localedef warns about the locale's own definitions; the result is used.
    localedef -i zh_CN -f UTF-8 "$dir/locale/zh_CN.UTF-8" >/dev/null 2>&1 || true
    if [ ! -f "$dir/locale/zh_CN.UTF-8/LC_CTYPE" ]; then
      echo "qz-wine: could not compile the zh_CN.UTF-8 locale (package 'locales')" >&2
      return 1
    fi
  fi
}

# Runs a Windows program in $WINEPREFIX, passing its exit code on.
qz_wine() {
  "$QZ_WINE" "$@"
}

# Starts the prefix's wineserver and its system processes with every
# descriptor closed: started from a test, they would inherit its output
# pipes and the test runner would wait for them forever.
qz_wine_boot() {
  "$QZ_WINESERVER" -p </dev/null >/dev/null 2>&1
  "$QZ_WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1
}

# Ends every process of the prefix and its wineserver.
qz_wine_shutdown() {
  "$QZ_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  "$QZ_WINESERVER" -w </dev/null >/dev/null 2>&1 || true
}

# The Linux path of drive C: of the prefix.
qz_drive_c() {
  echo "$WINEPREFIX/drive_c"
}

# Linux path -> Windows path on drive Z: (absolute paths only).
qz_win_path() {
  local p
  p=$(realpath -m "$1")
  echo "Z:${p//\//\\}"
}

# reg query, output in UTF-8 with Linux line ends.
#   qz_reg_query 'HKCU\Software\Wine' [/v Version]
qz_reg_query() {
  "$QZ_WINE" reg query "$@" </dev/null 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# reg add, arguments as for reg.exe (texts may be UTF-8: the locale turns them
# into code page 936).
qz_reg_add() {
  "$QZ_WINE" reg add "$@" /f </dev/null >/dev/null 2>&1
}

# reg delete of a key or value.
qz_reg_delete() {
  "$QZ_WINE" reg delete "$@" /f </dev/null >/dev/null 2>&1
}

# reg export of a key to a UTF-8 file with Linux line ends (reg.exe writes
# UTF-16).  qz_reg_export 'HKLM\Software\X' out.reg
qz_reg_export() {
  local key=$1 out=$2 tmp
  tmp=$(mktemp "${TMPDIR:-/tmp}/qz-reg-XXXXXX.reg")
  if ! "$QZ_WINE" reg export "$key" "$(qz_win_path "$tmp")" /y </dev/null >/dev/null 2>&1; then
    rm -f "$tmp"
    return 1
  fi
  iconv -f UTF-16 -t UTF-8 "$tmp" | tr -d '\r' >"$out"
  rm -f "$tmp"
}

# regedit /S of a .reg file written in UTF-8 (converted to the UTF-16 form
# that regedit reads whatever the code page).
qz_reg_import() {
  local src=$1 tmp
  tmp=$(mktemp "${TMPDIR:-/tmp}/qz-reg-XXXXXX.reg")
  { printf '\xff\xfe'; sed 's/$/\r/' "$src" | iconv -f UTF-8 -t UTF-16LE; } >"$tmp"
  "$QZ_WINE" regedit /S "$(qz_win_path "$tmp")" </dev/null >/dev/null 2>&1
  local rc=$?
  rm -f "$tmp"
  return $rc
}

# Exit code of a test that cannot run here (ctest reports it as skipped).
QZ_SKIP=77

# qz_small_drive LETTER KILOBYTES: gives the prefix a drive LETTER: on a
# tmpfs of that size, so its free space is real and small.  Needs the right
# to mount (root); returns 1 without it.  The caller unmounts it with
# qz_small_drive_end before the prefix is removed (trap ... EXIT).
qz_small_drive() {
  local letter=$1 kb=$2
  QZ_SMALL_DRIVE_DIR=$WINEPREFIX/small-drive-$letter
  mkdir -p "$QZ_SMALL_DRIVE_DIR"
  mount -t tmpfs -o "size=${kb}k" qz-small-drive "$QZ_SMALL_DRIVE_DIR" 2>/dev/null || return 1
  ln -sfn "$QZ_SMALL_DRIVE_DIR" "$WINEPREFIX/dosdevices/$(echo "$letter" | tr 'A-Z' 'a-z'):"
}

qz_small_drive_end() {
  if [ -n "${QZ_SMALL_DRIVE_DIR:-}" ] && mountpoint -q "$QZ_SMALL_DRIVE_DIR"; then
    umount "$QZ_SMALL_DRIVE_DIR"
  fi
}
