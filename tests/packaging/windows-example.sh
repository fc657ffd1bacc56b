#!/usr/bin/env bash
# Builds examples/windows-app with the MinGW-w64 i686 compiler against the
# installed package, makes its setup file with `cpack -G External` and with
# kq_add_setup() in the build, checks both hold the install tree, then runs
# the setup file silently under Wine and compares what it installed.
#   windows-example.sh <prefix> <work folder> <example source> <wine run: win32|win64|none>
#                      <wine loader> <wine prefix> <Wine's Windows build folder>
#                      <launcher path in a build> <engine path in a build> <why no Wine>
set -euo pipefail
stage=$1
work=$2
source=$3
wine_run=$4
loader=$5
wine_prefix=$6
wine_build=$7
stub_in_build=$8
engine_in_build=$9
no_wine_reason=${10}
kqpack=$stage/bin/kqpack
rm -rf "$work"
mkdir -p "$work"

build=$work/build
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source/mingw-w64-i686.cmake" -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON -DHELLO_SETUP_IN_BUILD=ON >"$work/configure.log"
cmake --build "$build" >"$work/build.log"
(cd "$build" && cpack -G External >"$work/cpack.log")
setup=$build/HelloApp-1.0.0-setup.exe

# What the setup file must install: the project's install tree.
cmake --install "$build" --prefix "$work/expected" >/dev/null
expected_names=$(cd "$work/expected" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort)
payload_names() {
  "$kqpack" verify "$1" | awk '/^block 2:/ { payload = 1; next } payload && /^ok / { print $2 }' |
    sort
}
for made in "$setup" "$build/HelloApp-1.0.0-build-setup.exe"; do
  [ "$(payload_names "$made")" = "$expected_names" ] ||
    { echo "$made does not hold the install tree" >&2; exit 1; }
done
# CPack's package fields became the launcher's version details.
details=$(wrestool -x --raw --type=16 "$setup" | strings -el)
for text in HelloApp 1.0.0 'Example Ltd'; do
  grep -qxF "$text" <<<"$details" || { echo "no \"$text\" in the version details" >&2; exit 1; }
done
echo "cpack -G External and kq_add_setup made setup files of the install tree"

if [ "$wine_run" != win32 ] && [ "$wine_run" != win64 ]; then
  echo "the Wine run is skipped: $no_wine_reason"
  exit 77
fi
run_setup=$setup
if [ "$wine_run" = win64 ]; then
  echo "Wine runs the same install tree packed with the x86-64 launcher and engine of" \
    "$wine_build: this host cannot run 32-bit programs"
  (cd "$build" && cpack -G External -D CPACK_PACKAGE_FILE_NAME=HelloApp-1.0.0-setup-win64 \
    -D CPACK_KQINSTALL_STUB="$wine_build/$stub_in_build" \
    -D CPACK_KQINSTALL_ENGINE="$wine_build/$engine_in_build" >>"$work/cpack.log")
  run_setup=$build/HelloApp-1.0.0-setup-win64.exe
  export WINEARCH=win64
fi

# Runs a setup file silently (the engine takes /S and /D= from KQINSTALL_OPTIONS,
# which it inherits through the launcher) into "Installed" beside it; prints
# that folder.
engine_files=(Uninstall.exe Uninstall.dat)
run_setup_silently() {
  local folder
  folder=$(dirname "$1")
  local target="Z:${folder//\//\\}\\Installed"
  (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$wine_prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" KQINSTALL_OPTIONS="/S /D=$target" \
    timeout 300 "$loader" "$(basename "$1")" </dev/null >"$work/run.log" 2>&1)
  echo "$folder/Installed"
}

mkdir -p "$work/run"
cp "$run_setup" "$work/run/setup.exe"
installed=$(run_setup_silently "$work/run/setup.exe") ||
  { echo "the setup file failed under Wine:" >&2; cat "$work/run.log" >&2; exit 1; }
installed_names=$(cd "$installed" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort)
for own in "${engine_files[@]}"; do
  installed_names=$(grep -vxF "$own" <<<"$installed_names" || true)
done
[ "$installed_names" = "$expected_names" ] ||
  { printf 'installed:\n%s\nexpected:\n%s\n' "$installed_names" "$expected_names" >&2; exit 1; }
(cd "$work/expected" && find . -type f -exec cmp {} "$installed/{}" \;)
echo "the setup file installed the install tree under Wine"
