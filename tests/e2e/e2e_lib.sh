# shellcheck shell=bash disable=SC2034  # the variables are for the sourcing scripts
# Helpers of the end-to-end test scripts; they run through
# scripts/wine/run.sh, which sets WINEPREFIX, DISPLAY and QZ_SOURCE_DIR.
# shellcheck source=/dev/null
. "$QZ_SOURCE_DIR/scripts/wine/lib.sh"

E2E_DIR=$QZ_SOURCE_DIR/tests/e2e
# Where the programs under test keep HKLM\Software (run.sh), as a pattern of
# snap_compare: HKLM\Software\Wow6432Node for 32-bit programs in a 64-bit
# prefix.
QZ_SOFTWARE_RE=${QZ_SOFTWARE_KEY//\\/\\\\}
# Outputs live in the test's prefix: removed with it when the test passes,
# kept with it for a look when it fails.
work=$WINEPREFIX/e2e
mkdir -p "$work"

# run_robot ROBOT SCENARIO PROGRAM [ARGS...]
# Runs the robot; its stdout, stderr and transcript file go to $work/out,
# $work/err and $work/transcript, its exit code to robot_rc.
# A robot that wrote nothing at all never ran: Wine failed to start it (seen
# once in a while on a loaded machine, silently with WINEDEBUG=-all); it is
# started again, up to twice, and said so on its error output.
run_robot() {
  local robot=$1
  shift
  local try
  for try in 1 2 3; do
    robot_rc=0
    rm -f "$work/transcript"
    qz_wine "$robot" --transcript "$work/transcript" "$@" \
      <"/dev/null" >"$work/out" 2>"$work/err" || robot_rc=$?
    if [ "$robot_rc" -eq 0 ] || [ -s "$work/out" ] || [ -s "$work/err" ] ||
      [ -e "$work/transcript" ] || [ "$try" -eq 3 ]; then
      break
    fi
    echo "run_robot: the robot did not start (exit code $robot_rc); starting it again" >&2
  done
}

# shellcheck source=snapshot.sh
. "$E2E_DIR/snapshot.sh"

fail() {
  echo "FAIL: $*" >&2
  for f in out err; do
    echo "--- robot $f:" >&2
    cat "$work/$f" >&2 2>/dev/null
  done
  exit 1
}

# expect_text FILE TEXT: FILE holds TEXT (fixed string, UTF-8).
expect_text() {
  grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"
}

# expect_no_temp_dir: setup left no temporary directory on drive C:.
expect_no_temp_dir() {
  local leftover
  leftover=$(find "$(qz_drive_c)" -maxdepth 4 -type d -name 'qz-?????.tmp' 2>/dev/null)
  [ -z "$leftover" ] || fail "temporary directory left: $leftover"
}

# run_silent EXPECTED_CODE PROGRAM ARGS...: runs the program to its end
# (a box would keep it waiting: the time limit catches that) and checks
# its exit code.  Linux sees only the low byte of a Windows exit code; the
# whole code is checked in the run log.
run_silent() {
  local expected=$1 rc=0
  shift
  timeout 240 "$QZ_WINE_PROGRAM" "$@" </dev/null >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq $((expected % 256)) ] || fail "exit code $rc, expected $expected ($*)"
}

# log_has FILE TEXT...: the run log FILE (code page 936, CR LF) holds each
# TEXT as a fixed string.
log_has() {
  local file=$1 text
  shift
  iconv -f GBK -t UTF-8 "$file" | tr -d '\r' >"$work/log.txt" || fail "log $file unreadable"
  for text in "$@"; do
    grep -qF -- "$text" "$work/log.txt" || fail "log $(basename "$file") lacks: $text
$(cat "$work/log.txt")"
  done
}

# build_setup_from QZSETUP TOML OUT_DIR [BUILDER ARGS...]: the builder's
# Windows build makes the setup described by the file TOML in OUT_DIR (a
# Windows path), in the prefix.
build_setup_from() {
  local qzsetup=$1 toml=$2 out=$3 attempt
  shift 3
  # Wine now and then fails to start a program at all (scripts/wine/run.sh):
  # a build that failed without a word is started again, up to twice.
  for attempt in 1 2 3; do
    qz_wine "$qzsetup" build "$(qz_win_path "$toml")" -o "$out" "$@" </dev/null \
      >"$work/build.out" 2>&1 && return 0
    [ -s "$work/build.out" ] || [ $attempt -eq 3 ] || {
      echo "qzsetup build failed and wrote nothing; starting it again" >&2
      continue
    }
    fail "qzsetup build: $(cat "$work/build.out")"
  done
}

# export_keys OUT KEY...: the keys as .reg texts one after another in OUT,
# each under a "== KEY" line ("absent" for a key that does not exist), for
# comparing the registry before and after.
export_keys() {
  local out=$1 key
  shift
  : >"$out"
  for key in "$@"; do
    echo "== $key" >>"$out"
    # Wine's reg export now and then fails on a busy machine for a key that
    # is there: a key counts as absent after three failed exports.
    local try found=
    for try in 1 2 3; do
      if qz_reg_export "$key" "$work/key.reg"; then
        found=1
        break
      fi
    done
    if [ -n "$found" ]; then
      cat "$work/key.reg" >>"$out"
    else
      echo absent >>"$out"
    fi
  done
}

# hold_file HOLDFILE_EXE FILE: FILE held open without sharing by qzholdfile
# (C:\held.txt says when), until release_file; its process in $holder.
hold_file() {
  rm -f "$(qz_drive_c)/held.txt" "$(qz_drive_c)/release.txt"
  qz_wine "$1" "$2" 'C:\held.txt' 'C:\release.txt' </dev/null >"$work/holdfile.out" 2>&1 &
  holder=$!
  local i
  for ((i = 0; i < 600; i++)); do
    [ -e "$(qz_drive_c)/held.txt" ] && return 0
    sleep 0.1
  done
  fail "qzholdfile did not take $2: $(cat "$work/holdfile.out")"
}

# release_file: the file of hold_file is free again.
release_file() {
  : >"$(qz_drive_c)/release.txt"
  wait "$holder"
  rm -f "$(qz_drive_c)/held.txt" "$(qz_drive_c)/release.txt"
}

# restart_moves off|on: Wine queues no move for the next restart (MoveFileEx
# fails) while their list, PendingFileRenameOperations, is not a
# REG_MULTI_SZ: so a file in use can be removed neither now nor then.
restart_moves() {
  local key='HKLM\System\CurrentControlSet\Control\Session Manager'
  if [ "$1" = off ]; then
    qz_reg_add "$key" /v PendingFileRenameOperations /t REG_DWORD /d 0 ||
      fail "cannot block restart moves"
  else
    qz_reg_delete "$key" /v PendingFileRenameOperations
  fi
}
