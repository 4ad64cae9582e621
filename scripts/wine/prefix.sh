#!/usr/bin/env bash
# Builds the template Wine prefix of one Windows version, once per build tree.
#   prefix.sh WINE_DIR VERSION [ARCH]
#     VERSION: win95 win98 nt351 nt40 winxp win10
#     ARCH:    win64 (default; runs 64-bit and, under WoW64, 32-bit programs)
#              or win32 (32-bit programs only, as the old systems were)
# The templates live in WINE_DIR/templates/<version>, made from one base
# prefix per processor (templates/base-<arch>); tests get copies of them
# (run.sh).  A template is rebuilt when these scripts or base.reg change.  A
# 32-bit template where this machine cannot run 32-bit Wine is skipped (exit
# code 77, with the reason).
set -euo pipefail
dir=${1:?wine folder}
ver=${2:?windows version}
arch=${3:-win64}
case $ver in win95 | win98 | nt351 | nt40 | winxp | win10) ;; *)
  echo "prefix: unknown Windows version '$ver'" >&2
  exit 2
  ;;
esac
case $arch in win32 | win64) ;; *)
  echo "prefix: unknown processor '$arch'" >&2
  exit 2
  ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

mkdir -p "$dir/templates"
dir=$(cd "$dir" && pwd)
exec 9>"$dir/templates/.lock"
flock 9 # templates are built by one process at a time

if [ "$arch" = win32 ]; then
  reason=$(qz_no_32bit_reason)
  if [ -n "$reason" ]; then
    echo "prefix: skipped: $reason"
    exit 77
  fi
fi

stamp_of() { { cat "$here/prefix.sh" "$here/base.reg" "$here/lib.sh"; echo "$arch"; } | sha1sum | cut -d' ' -f1; }
want=$(stamp_of)

qz_make_locale "$dir"
qz_wine_env "$dir"
qz_use_arch "$arch"
[ -f "$dir/xvfb.display" ] && DISPLAY=$(cat "$dir/xvfb.display") && export DISPLAY

base=$dir/templates/base-$arch
if [ "$(cat "$base.stamp" 2>/dev/null)" != "$want" ]; then
  echo "prefix: creating the $arch base prefix"
  rm -rf "$base" "$base.stamp"
  export WINEPREFIX=$base
  "$QZ_WINE" wineboot -u </dev/null >/dev/null 2>&1
  "$QZ_WINESERVER" -w
  qz_reg_import "$here/base.reg"
  qz_wine_shutdown
  echo "$want" >"$base.stamp"
fi

target=$dir/templates/$ver
if [ "$(cat "$target.stamp" 2>/dev/null)" != "$want" ]; then
  echo "prefix: creating the $ver template ($arch)"
  rm -rf "$target" "$target.stamp"
  cp -a "$base" "$target"
  export WINEPREFIX=$target
  qz_reg_add 'HKCU\Software\Wine' /v Version /d "$ver"
  actual=$(qz_reg_query 'HKCU\Software\Wine' /v Version | awk '/Version/ {print $3}')
  qz_wine_shutdown
  if [ "$actual" != "$ver" ]; then
    echo "prefix: the $ver template reports Version '$actual'" >&2
    exit 1
  fi
  echo "$want" >"$target.stamp"
fi
echo "prefix: $ver ($arch) ready at $target"
