#!/usr/bin/env bash
# Builds examples/reader against the installed package (find_package) and,
# from the same source, through the pkg-config file; expands an archive made
# by the installed kqpack and checks the files, the progress lines and the
# errors reported by class and message.
#   reader-example.sh <prefix> <work folder> <example source> <c++ compiler>
#                     [<MinGW toolchain file>]
set -euo pipefail
stage=$1
work=$2
source=$3
cxx=$4
cross_toolchain=${5:-}
rm -rf "$work"
mkdir -p "$work"

cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >"$work/configure.log"
found=$(sed -n 's/^KQInstall_DIR:PATH=//p' "$work/build/CMakeCache.txt")
[ "$found" = "$stage/lib/cmake/KQInstall" ] || { echo "found KQInstall in $found" >&2; exit 1; }
cmake --build "$work/build" >"$work/build.log"

# A project for another system or pointer size is told, not handed a library
# it cannot link.
if [ -n "$cross_toolchain" ]; then
  if cmake -S "$source" -B "$work/cross" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cross_toolchain" \
    -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >"$work/cross.log" 2>&1
  then
    echo "the reader was found for a cross build" >&2
    exit 1
  fi
  tr -s ' \n' ' ' <"$work/cross.log" |
    grep -q "the KQInstall reader library is built for .*, not for Windows with 4-byte pointers" ||
    { cat "$work/cross.log" >&2; exit 1; }
fi

PKG_CONFIG_PATH=$stage/lib/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046  # the flags are separate words
"$cxx" -o "$work/kq-expand-pc" "$source/expand.cpp" $(pkg-config --cflags --libs kqinstall)

kqpack=$stage/bin/kqpack
mkdir -p "$work/in/Docs"
seq 1 60000 >"$work/in/numbers.txt"  # large enough for several progress steps
printf 'Chapter 1\r\n' >"$work/in/Docs/Guide.txt"
"$kqpack" a "$work/app.kqa" "$work/in/" -q
"$kqpack" a "$work/locked.kqa" "$work/in/numbers.txt" --key 1234 -q
printf 'not an archive at all, but long enough to hold a header\n' >"$work/text.kqa"

for program in "$work/build/kq-expand" "$work/kq-expand-pc"; do
  out=$work/out-$(basename "$program")
  "$program" "$work/app.kqa" "$out" >"$work/progress.txt"
  diff -r "$work/in" "$out"
  steps=$(grep -c '^numbers.txt: [0-9]*%$' "$work/progress.txt" || true)
  [ "$steps" -ge 2 ] || { echo "$program: $steps progress lines" >&2; exit 1; }
  grep -qx 'numbers.txt: 100%' "$work/progress.txt"

  # Errors: exit code 1 and one line with the class and the message.
  while IFS='|' read -r archive expected; do
    status=0
    "$program" "$work/$archive" "$out" >/dev/null 2>"$work/error.txt" || status=$?
    [ $status -eq 1 ] || { echo "$program $archive: exit code $status" >&2; exit 1; }
    grep -qxF "kq-expand: $expected" "$work/error.txt" ||
      { echo "$program $archive: $(cat "$work/error.txt")" >&2; exit 1; }
  done <<CASES
locked.kqa|numbers.txt: EInvalidKey: File locked -- valid key required
text.kqa|$work/text.kqa: EInvalidHeader: Can't recognize compressed file header
missing.kqa|$work/missing.kqa: EFOpenError: Cannot open file $work/missing.kqa
CASES
done
echo "the reader example expands archives and reports errors by class and message"
