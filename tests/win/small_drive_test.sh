#!/usr/bin/env bash
# Runs the wizard's disk-space test with a small drive S: (a 2 MB tmpfs), so
# the free space the check reads is real and small.  Skipped where mounting
# is not permitted.
#   small_drive_test.sh TEST_EXE
set -uo pipefail
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"
exe=${1:?test exe}

trap qz_small_drive_end EXIT
if ! qz_small_drive S 2048; then
  echo "SKIP: cannot mount a small tmpfs here (needs the right to mount)"
  exit "$QZ_SKIP"
fi
QZ_SMALL_DRIVE=S qz_wine "$exe" --gtest_filter='WizardChecksTest.NotEnoughSpace*'
