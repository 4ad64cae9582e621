#!/usr/bin/env bash
# Runs the Program Manager part of the icon step against qzprogman.exe in
# the test's prefix, under Wine's null graphics driver (under X, Wine's
# explorer would serve "PROGMAN" itself).
#   install_icons_progman.sh TEST_EXE PROGMAN_EXE
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"
exe=${1:?test exe}
progman=${2:?qzprogman.exe}

qz_reg_add 'HKCU\Software\Wine\Drivers' /v Graphics /d null || exit 1
QZ_PROGMAN_EXE=$(qz_win_path "$progman") qz_wine "$exe" --gtest_filter='IconStepProgmanTest.*'
