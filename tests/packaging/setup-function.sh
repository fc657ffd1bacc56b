#!/usr/bin/env bash
# kq_add_setup() and kq_cpack_setup() in a project built against the
# installed package, in a copy moved elsewhere: each kind of payload ends up
# in its setup file, the setup files are made again when the payload changes,
# CPack's package fields make the product file, and faulty calls stop the
# configure step with a message.
#   setup-function.sh <prefix> <work folder> <test project>
set -euo pipefail
work=$2
rm -rf "$work"
mkdir -p "$work"
# A step that fails shows where, and the end of the logs its tools wrote.
trap 'status=$?; echo "setup-function.sh: line $LINENO failed ($status)" >&2
      for log in "$work"/*.log; do [ -f "$log" ] && { echo "== $log" >&2; tail -n 25 "$log" >&2; }; done' ERR
cp -a "$1" "$work/moved-prefix"
stage=$work/moved-prefix
cp -a "$3" "$work/src"
kqpack=$stage/bin/kqpack
cp "$stage/share/kqinstall/setup.exe" "$work/other-stub.exe"
# An engine of the caller's: any Windows program will do; the launcher image
# is one, and far smaller than the installed engine.
cp "$stage/share/kqinstall/setup.exe" "$work/other-engine.exe"

configure() {
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DKQ_TEST_STUB="$work/other-stub.exe" \
    -DKQ_TEST_ENGINE="$work/other-engine.exe" "$@"
}

# The payload names of a setup file, sorted, one per line.
payload_names() {
  "$kqpack" verify "$1" | awk '/^block 2:/ { payload = 1; next } payload && /^ok / { print $2 }' |
    sort
}

expect_names() {  # <setup file> <expected names...>
  local got expected
  got=$(payload_names "$1")
  expected=$(printf '%s\n' "${@:2}" | sort)
  [ "$got" = "$expected" ] || { printf '%s holds:\n%s\nexpected:\n%s\n' "$1" "$got" "$expected" >&2; exit 1; }
}

configure >"$work/configure.log"
# Nothing refers to where the package was installed first.
if grep -rqF "$1/" "$work/build/build.ninja" "$work/build/CMakeCache.txt"; then
  echo "the build refers to $1" >&2
  exit 1
fi
cmake --build "$work/build" >"$work/build.log"
mapfile -t setups <"$work/build/setup-files.txt"
[ "${setups[0]}" = "$work/build/folder_setup.exe" ]
[ "${setups[1]}" = "$work/build/out/components.exe" ]
[ "${setups[2]}" = "$work/build/install_setup.exe" ]
expect_names "${setups[0]}" 'readme.txt' 'bin\tool.exe'
expect_names "${setups[1]}" 'readme.txt' 'bin\tool.exe'
expect_names "${setups[2]}" 'readme.txt' 'bin\tool.exe' 'extra\extra.txt'
# The icon went into the launcher's resources as it is in the icon file, and
# the OPTIONS reached kqpack sfx.
mkdir -p "$work/icons"
wrestool -x --raw --type=3 -o "$work/icons" "${setups[0]}"
cmp <(tail -c +23 "$work/src/product.ico") "$work/icons"/*
wrestool -x --raw --type=16 "${setups[0]}" | strings -el | grep -x 'Setup Check' >/dev/null
# The caller's engine went into block 1.
block1=$("$kqpack" verify "${setups[2]}" | sed -n 's/^block 1: \([0-9]*\) bytes$/\1/p')
[ "$block1" -lt "$(stat -c %s "$stage/share/kqinstall/KQInstall.exe")" ] ||
  { echo "install_setup.exe: block 1 has $block1 bytes" >&2; exit 1; }

# A changed payload file is packed again by the next build.
before=$(stat -c %s "${setups[1]}")
seq 1 2000 >>"$work/src/payload/readme.txt"
cmake --build "$work/build" >>"$work/build.log"
for setup in "${setups[@]}"; do
  [ "$setup" -nt "$work/src/payload/readme.txt" ] || { echo "$setup was not made again" >&2; exit 1; }
done
[ "$(stat -c %s "${setups[1]}")" -gt "$before" ]

# cpack -G External merges the components and writes the product file from
# the package's fields; block 1 carries it and the license.
(cd "$work/build" && cpack -G External >"$work/cpack.log")
cpack_setup=$work/build/setup-check.exe
expect_names "$cpack_setup" 'readme.txt' 'bin\tool.exe' 'extra\extra.txt'
stub_size=$("$kqpack" verify "$cpack_setup" | sed -n 's/^stub: \([0-9]*\) bytes.*/\1/p')
block1_size=$(od -An -tu4 -j "$stub_size" -N4 "$cpack_setup" | tr -d ' ')
# (dd, not tail | head: head ends first and tail's broken pipe fails the script)
dd if="$cpack_setup" of="$work/block1.kqa" iflag=skip_bytes,count_bytes bs=65536 \
  skip=$((stub_size + 4)) count="$block1_size" status=none
cat >"$work/expected-product.ini" <<'PRODUCT'
[Product]
Name=Setup Check
Version=2.0
Publisher=Example Ltd
URL=https://example.org/setup-check
License=License.txt
[Install]
Scope=machine
Folder={programfiles}\Example\Setup Check
[Shortcuts]
Setup Check Tool=bin\tool.exe
PRODUCT
"$kqpack" p "$work/block1.kqa" 'Installer\Setup.ini' | diff - "$work/expected-product.ini"
"$kqpack" p "$work/block1.kqa" 'Installer\License.txt' | cmp - "$work/src/license.txt"

while IFS='|' read -r call message; do
  rm -rf "$work/build"
  if configure -DKQ_BAD_CALL="$call" >"$work/bad.log" 2>&1; then
    echo "KQ_BAD_CALL=$call configured" >&2
    exit 1
  fi
  tr -s ' \n' ' ' <"$work/bad.log" | grep -F "$message" >/dev/null ||
    { echo "KQ_BAD_CALL=$call:" >&2; cat "$work/bad.log" >&2; exit 1; }
done <<'CASES'
no-payload|kq_add_setup(bad_setup): PAYLOAD <folder>, PAYLOAD INSTALL or PAYLOAD COMPONENTS <component>... is required
no-product|kq_add_setup(bad_setup): PRODUCT <product.ini> is required: the installer engine reads the product's name, version and folder from it
no-components|kq_add_setup(bad_setup): PAYLOAD COMPONENTS names no component
two-folders|kq_add_setup(bad_setup): PAYLOAD takes one folder, not payload other
unknown-argument|kq_add_setup(bad_setup): unknown arguments: SHORTCUT x
CASES
echo "kq_add_setup packs folders and install components, again on change, and refuses faulty calls"
