#!/usr/bin/env bash
# Installs, as root, every Debian package the build and the tests need.
# Idempotent: packages already present are left alone, and apt is only
# consulted when something is missing.  32-bit Wine (wine32:i386, the loader
# /usr/lib/wine/wine) runs the shipped i686 programs: the i386 architecture
# is added for it.  It installs also where the kernel runs no 32-bit code;
# the i686 tests are skipped there (scripts/wine/run.sh says why).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix
  libz-mingw-w64-dev zlib1g-dev libdeflate-dev
  googletest libgtest-dev libtomlplusplus-dev
  wine64 wine32:i386 xvfb xauth x11-utils imagemagick
  fonts-arphic-uming fonts-wqy-microhei locales
  # the end-to-end snapshots (tests/e2e/snapshot.py)
  python3
  # signed single files (tests/e2e/setup/single_file.sh): a test
  # certificate, the signature and its check
  openssl osslsigncode
  # the build benchmark (scripts/bench-build.sh): makensis to compare, GNU time
  nsis time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (run as root): ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
