# Shell helpers for running Windows programs under Wine; sourced by the other
# scripts here and by end-to-end test scripts.
#
# Inside a test (started through run.sh) these variables are set:
#   WINEPREFIX   the test's own copy of the template prefix
#   QZ_WINE_DIR  the build tree's Wine folder (templates, locale, display)
#   DISPLAY      the private Xvfb display of the test run
# and the functions below work on that prefix.

# Wine's two loaders: the 32-bit one starts 32-bit programs in 32-bit and in
# 64-bit prefixes (WoW64), the 64-bit one 64-bit programs in 64-bit prefixes.
# QZ_WINE is the prefix's own (qz_use_arch): it runs the system's programs
# (reg, regedit, cmd), so that in a 64-bit prefix they see both registry
# views; qz_wine picks the loader for the program it is given.
QZ_WINE32=${QZ_WINE32:-/usr/lib/wine/wine}
QZ_WINE64=${QZ_WINE64:-/usr/lib/wine/wine64}
QZ_WINE=${QZ_WINE:-$QZ_WINE64}
QZ_WINESERVER=${QZ_WINESERVER:-/usr/lib/wine/wineserver}
QZ_WINE_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# qz_use_arch win32|win64: the prefixes made and run from now on.
qz_use_arch() {
  export WINEARCH=$1
  case $1 in
  win32) QZ_WINE=$QZ_WINE32 ;;
  *) QZ_WINE=$QZ_WINE64 ;;
  esac
  export QZ_WINE
}

# qz_prefix_arch PREFIX: win32 or win64, as Wine recorded it in the prefix.
qz_prefix_arch() {
  sed -n 's/^#arch=//p' "$1/system.reg" 2>/dev/null | head -n 1
}

# qz_exe_bits FILE: 32 or 64, the processor a Windows program is made for
# (the machine field of its PE header); nothing for anything else.
qz_exe_bits() {
  local pe machine
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$pe" ] || return 0
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  case $machine in
  014c) echo 32 ;;
  8664) echo 64 ;;
  esac
}

# qz_no_32bit_reason: nothing where this machine runs 32-bit Wine, else
# why it cannot.  Some kernels execute no 32-bit code at all ("Exec format
# error"), and Wine's 32-bit loader is a 32-bit Linux program.
qz_no_32bit_reason() {
  if [ ! -x "$QZ_WINE32" ]; then
    echo "32-bit Wine is not installed ($QZ_WINE32 is missing; Debian package wine32:i386)"
  elif ! "$QZ_WINE32" --version >/dev/null 2>&1; then
    echo "this kernel does not execute 32-bit code ($QZ_WINE32 does not start: $(
      "$QZ_WINE32" --version 2>&1 | head -n 1 | sed 's/^.*: //'))"
  fi
}

# The environment every Wine process of the project gets.  A test may add
# DLL overrides of its own in QZ_EXTRA_DLLOVERRIDES (such as mountmgr.sys=d).
qz_wine_env() {
  local dir=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${QZ_EXTRA_DLLOVERRIDES:+;$QZ_EXTRA_DLLOVERRIDES}"
  export LOCPATH="$dir/locale"
  { export LC_ALL=zh_CN.UTF-8; } 2>/dev/null # bash itself cannot load it: harmless
  unset LANG LANGUAGE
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

# Runs a Windows program in $WINEPREFIX, passing its exit code on: a Linux
# file under the loader of its processor, a Windows path (a program under
# test, copied into the prefix) under QZ_WINE_PROGRAM (run.sh: the loader of
# the processor of the tree's programs), a bare name (reg, cmd.exe) under
# the prefix's own.
qz_wine() {
  local loader=$QZ_WINE
  if [ -f "$1" ]; then
    case $(qz_exe_bits "$1") in
    32) loader=$QZ_WINE32 ;;
    64) loader=$QZ_WINE64 ;;
    esac
  elif [[ $1 == *[\\:]* ]]; then
    loader=${QZ_WINE_PROGRAM:-$QZ_WINE}
  fi
  "$loader" "$@"
}

# Starts the prefix's wineserver and its system processes with every
# descriptor closed: started from a test, they would inherit its output
# pipes and the test runner would wait for them forever.
qz_wine_boot() {
  # Now and then a fresh prefix hangs in its start (seen in a full run: the
  # test's time ran out before it had begun).  A start that takes two
  # minutes is ended, its processes killed, and tried once more.
  local attempt rc
  for attempt in 1 2; do
    "$QZ_WINESERVER" -p </dev/null >/dev/null 2>&1
    timeout 120 "$QZ_WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1
    rc=$?
    [ $rc -eq 124 ] || return $rc
    echo "wine: the prefix did not start within two minutes (attempt $attempt)" >&2
    "$QZ_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    "$QZ_WINESERVER" -w </dev/null >/dev/null 2>&1 || true
  done
  return 1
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
