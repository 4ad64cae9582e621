# shellcheck shell=bash
# What the sample's installation leaves and what a rollback or removal must
# give back, and small products made for one case, for the scripts that
# install them (install.sh, silent.sh, faults.sh).  They set drive_c,
# sample, work, qzsetup and setup_exe and source e2e_lib.sh first.

# snapshot NAME: drive C: and the registry now (snapshot.sh).
snapshot() {
  snap_take "$1"
}

# same_as NAME [REGEX REASON]...: drive C: and the registry match snapshot
# NAME, but for the uninstaller, which stays in the Windows folder by
# design, and the differences each REGEX allows for its REASON.
same_as() {
  local name=$1
  shift
  snap_compare "$name" '^windows/DEDARU32\.EXE$' 'the uninstaller stays in the Windows folder' "$@"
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
  cmp -s "$sample/files/SAMPLE.DLL" "$drive_c/$QZ_SYSTEM_DIR/SAMPLE.DLL" || fail "SAMPLE.DLL differs"
  [ -d "$app/DATA" ] || fail "directory DATA not made"
  # The manifest's fixed time is a local time, which setup turns into UTC
  # with the time zone of the machine (Wine's is the host's).
  [ "$(stat -c %y "$app/SAMPLE.EXE" | cut -c1-16)" = "2024-03-01 09:00" ] ||
    fail "SAMPLE.EXE time $(stat -c %y "$app/SAMPLE.EXE")"
  [ -f "$drive_c/windows/DEDARU32.EXE" ] || fail "the uninstaller was not installed"
  ls "$app"/UNINST1.* >/dev/null 2>&1 || fail "no uninstall log saved"
  expect_no_temp_dir
}

# random_files COUNT BYTES: $work/data/FILE1.DAT.. of random bytes, which
# do not compress.
random_files() {
  local i
  mkdir -p "$work/data"
  for ((i = 1; i <= $1; i++)); do head -c "$2" /dev/urandom >"$work/data/FILE$i.DAT"; done
}

# product_toml OUT NAME COUNT [OPTIONS [MORE]]: the manifest of a product NAME
# that installs the COUNT files of random_files as {app}\FILEn.DAT and
# writes one registry value; MORE is added at the end.
product_toml() {
  local out=$1 name=$2 count=$3 options=${4:-'"own_app_folder"'} more=${5:-} i
  {
    printf '[setup]\nproduct_name = "%s"\nmin_nt_version = "3.51"\n' "$name"
    printf 'options = [%s]\ntarget_folder_name = "%s"\n' "$options" "$name"
    for ((i = 1; i <= count; i++)); do
      printf '\n[[files]]\nsource = "data/FILE%d.DAT"\ndest_path = "{app}\\\\FILE%d.DAT"\n' "$i" "$i"
    done
    printf '\n[[registry]]\nroot_key = "HKLM"\nsub_key = "Software\\\\Sample\\\\%s"\n' "$name"
    printf 'value_name = "Path"\nvalue_kind = "string"\nvalue_data = "{app}"\n'
    printf '%b\n' "$more"
  } >"$out"
}

# build_product TOML [BUILDER ARGS...]: the setup of TOML in C:\setup.
build_product() {
  local toml=$1
  shift
  rm -rf "$drive_c/setup"
  build_setup_from "$qzsetup" "$toml" 'C:\setup' --setup-exe "$(qz_win_path "$setup_exe")" "$@"
}

# The wizard of such a product walked to its install button.
walk_to_install='wait-window class=TWizardForm caption=欢迎
click label~="下一步"
wait-window class=TWizardForm caption=选择目的路径
click label~="下一步"
wait-window class=TWizardForm caption=准备开始安装
click label="I安装"'

# expect_installed NAME COUNT: C:\NAME holds FILE1.DAT.. equal to the data.
expect_installed() {
  local i
  for ((i = 1; i <= $2; i++)); do
    cmp -s "$work/data/FILE$i.DAT" "$drive_c/$1/FILE$i.DAT" || fail "$1\\FILE$i.DAT not installed intact"
  done
}

# flip_byte FILE OFFSET: inverts the bits of one byte.
flip_byte() {
  local b
  b=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((b ^ 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# wait_for_file PATH: waits until PATH exists (at most a minute).
wait_for_file() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 did not appear"
}
