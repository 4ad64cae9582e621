# shellcheck shell=bash
# Snapshots of the test's prefix (drive C: and the registry) and their
# comparison, for the end-to-end scripts; sourced by e2e_lib.sh.  The work
# is done by snapshot.py, whose header lists what a snapshot leaves out
# and why.
#
#   snap_take NAME       the state now, as $work/NAME.snap
#   snap_compare NAME [REGEX REASON]...
#                        the state now against snapshot NAME; every
#                        difference is printed, and one that no REGEX
#                        allows fails the test.  A REGEX is searched in the
#                        path relative to drive C: (with "/") or in
#                        "HKLM\key\value" / "HKCU\key\value".
#
# Taking a snapshot ends every Wine process of the prefix: the wineserver
# saves the registry hives only when it stops.  Wine is started again
# before snap_take returns.

# Paths relative to drive C: that no snapshot holds (the scripts' own
# outputs); a script may add to the list.
SNAP_SKIP=(setup)
# Other drives in the snapshots: pairs of a letter and a Linux directory.
SNAP_ALSO=()
SNAP_PY=$QZ_SOURCE_DIR/tests/e2e/snapshot.py
snap_last=

snap_take() {
  local out=$work/$1.snap skip=() p
  for p in "${SNAP_SKIP[@]}"; do skip+=(--skip "$p"); done
  for ((p = 0; p + 1 < ${#SNAP_ALSO[@]}; p += 2)); do
    skip+=(--also "${SNAP_ALSO[p]}" "${SNAP_ALSO[p + 1]}")
  done
  [ -n "$snap_last" ] && [ -f "$snap_last" ] && skip+=(--cache "$snap_last")
  qz_wine_shutdown
  python3 "$SNAP_PY" take "$WINEPREFIX" "$out" "${skip[@]}" || fail "snapshot $1 not taken"
  snap_last=$out
  qz_wine_boot
}

snap_compare() {
  local name=$1 allow=()
  shift
  while [ $# -ge 2 ]; do
    allow+=(--allow "$1" "$2")
    shift 2
  done
  snap_take now
  if ! python3 "$SNAP_PY" compare "$work/$name.snap" "$work/now.snap" "${allow[@]}" \
    >"$work/snapdiff"; then
    fail "the system differs from snapshot $name:
$(cat "$work/snapdiff")"
  fi
  cat "$work/snapdiff"
}
