#!/usr/bin/env bash
# The installed kqpack makes a setup file with the launcher image and the
# engine installed beside it, given no paths, also when the install tree has
# been moved: installed-kqpack.sh <prefix> <work folder>
set -euo pipefail
stage=$1
work=$2
rm -rf "$work"
mkdir -p "$work/payload/Docs"
printf 'read me\r\n' >"$work/payload/Readme.txt"
seq 1 5000 >"$work/payload/Docs/numbers.txt"

check_setup() {  # <kqpack> <data folder> <setup file>
  "$1" sfx --payload "$work/payload" -o "$3" -q
  local report stub_size differing
  report=$("$1" verify "$3")
  # The installed launcher image leads the setup file, changed only in a few
  # header bytes (its marker slot, the image checksum).
  stub_size=$(stat -c %s "$2/setup.exe")
  grep -qx "stub: $stub_size bytes, slot matches" <<<"$report"
  differing=$(cmp -l -n "$stub_size" "$3" "$2/setup.exe" | wc -l || true)
  [ "$differing" -le 16 ] || { echo "$3 does not start with $2/setup.exe" >&2; return 1; }
  grep -qF 'ok    Installer\KQInstall.exe' <<<"$report"
}

check_setup "$stage/bin/kqpack" "$stage/share/kqinstall" "$work/setup.exe"
cp -a "$stage" "$work/moved"
check_setup "$work/moved/bin/kqpack" "$work/moved/share/kqinstall" "$work/setup-moved.exe"
echo "kqpack sfx took the installed launcher image and engine, also from a moved tree"
