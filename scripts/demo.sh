#!/usr/bin/env bash
# The main job: builds everything, the Windows programs included, makes a
# sample setup.exe that carries the sample installer engine (block 1) and a few
# files to install (block 2), runs it under Wine without a display, and shows
# what the engine received and installed. Where the host cannot run 32-bit
# programs, the x86-64 build of the same launcher and engine runs under 64-bit
# Wine instead; KQ_WINE_ARCH=auto|win32|win64 in the environment overrides
# what the configure step finds out.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${KQ_WINE_ARCH:+-DKQ_WINE_ARCH=$KQ_WINE_ARCH}
cmake --build build -j2

cache_value() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
wine_run=$(cache_value KQ_WINE_RUN)
loader=$(cache_value KQ_WINE_LOADER)
if [ "$wine_run" != win32 ] && [ "$wine_run" != win64 ]; then
  echo "cannot run the sample setup: $(cache_value KQ_WINE_UNAVAILABLE)" >&2
  exit 1
fi
win32=build/win32
demo=build/demo
launcher=$win32/launcher/setup.exe
engine=$win32/tools/engine/KQInstall.exe

# Writes the self-extracting setup file: <out> <launcher image> <engine> <payload folder> [options]
make_setup() {
  build/tools/kqpack/kqpack sfx --stub "$2" --engine "$3" --payload "$4" -o "$1" -q "${@:5}"
  build/tools/kqpack/kqpack verify "$1"
}

rm -rf "$demo"
mkdir -p "$demo/payload/Docs" "$demo/payload/Data"
printf 'KQInstall sample product\r\n' >"$demo/payload/Readme.txt"
printf 'Chapter 1\r\nChapter 2\r\n' >"$demo/payload/Docs/Guide.txt"
head -c 20000 /dev/zero | tr '\0' 'k' >"$demo/payload/Data/data.bin"
make_setup "$demo/setup.exe" "$launcher" "$engine" "$demo/payload"
echo "== launcher image: $(stat -c %s "$launcher") bytes; setup file: $(stat -c %s "$demo/setup.exe") bytes"
run_setup=setup.exe
if [ "$wine_run" = win64 ]; then
  why="this host cannot run 32-bit programs"
  [ "$(cache_value KQ_WINE_ARCH)" = win64 ] && why="KQ_WINE_ARCH=win64 asks for it"
  echo "== the 64-bit build of the same launcher and engine runs the sample setup (setup64.exe," \
    "under 64-bit Wine) because $why; setup.exe above is the shipped 32-bit file"
  make_setup "$demo/setup64.exe" build/win64/launcher/setup.exe \
    build/win64/tools/engine/KQInstall.exe "$demo/payload" --x64-stub
  run_setup=setup64.exe
  export WINEARCH=win64
fi

# A Wine prefix of the demo's own, headless: under Wine without a display a
# message box returns at once, so nothing waits for a click.
export WINEPREFIX=$PWD/$demo/wine-prefix WINEDEBUG=-all,warn+debugstr WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
timeout 540 "$loader" wineboot -i </dev/null >/dev/null 2>&1
status=0
(cd "$demo" && timeout 300 "$loader" "$run_setup" </dev/null) || status=$?
timeout 60 wineserver -w || true
echo "== $run_setup exit code: $status"

echo "== what the engine received and did ($demo/Installed/KQInstall.log):"
cat "$demo/Installed/KQInstall.log"
echo "== installed files:"
(cd "$demo/Installed" && find . -type f ! -name KQInstall.log | sort | xargs ls -l)
for file in Readme.txt Docs/Guide.txt Data/data.bin; do
  cmp "$demo/payload/$file" "$demo/Installed/$file"
done
echo "== the installed files equal the originals"
exit "$status"
