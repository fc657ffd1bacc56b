#!/usr/bin/env bash
# The main job: builds everything, the Windows programs included, makes a
# sample product's setup.exe with kqpack sfx --product (the launcher, the
# installer engine and the product file in block 1, the files to install in
# block 2), installs it silently under Wine without a display, shows what was
# installed, the Uninstall key and the Start-menu shortcut, uninstalls it and
# shows that nothing is left. Where the host cannot run 32-bit programs, the
# x86-64 build of the same launcher and engine runs under 64-bit Wine instead;
# KQ_WINE_ARCH=auto|win32|win64 in the environment overrides what the
# configure step finds out.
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
engine=$win32/installer/win32/KQInstall.exe
kqpack=build/tools/kqpack/kqpack

# Writes the self-extracting setup file: <out> <launcher image> <engine> [options]
make_setup() {
  "$kqpack" sfx --stub "$2" --engine "$3" --product "$demo/product/Setup.ini" \
    --payload "$demo/payload" -o "$1" -q "${@:4}"
  "$kqpack" verify "$1" -q
}

rm -rf "$demo"
mkdir -p "$demo/product" "$demo/payload/bin" "$demo/payload/docs"
cat >"$demo/product/Setup.ini" <<'INI'
[Product]
Name=Sample App            ; required
Version=1.2.3              ; required
Publisher=Example Ltd      ; required
URL=https://example.org    ; optional
License=License.txt        ; optional, a text file beside the product file
[Install]
Scope=user                 ; user (default, needs no administrator) or machine
Folder={userprograms}\Sample App   ; {userprograms} = the per-user Programs folder, {programfiles}
Run=bin\app.exe            ; optional: offered after install
[Shortcuts]
Sample App=bin\app.exe     ; Start-menu shortcut name = installed file
INI
printf 'Sample App may be used by anyone.\r\n' >"$demo/product/License.txt"
printf 'MZ the sample program\r\n' >"$demo/payload/bin/app.exe"
printf 'Sample App\r\n' >"$demo/payload/readme.txt"
printf 'Chapter 1\r\nChapter 2\r\n' >"$demo/payload/docs/guide.txt"
head -c 20000 /dev/zero | tr '\0' 'k' >"$demo/payload/docs/data.bin"
make_setup "$demo/setup.exe" "$launcher" "$engine"
echo "== launcher image: $(stat -c %s "$launcher") bytes; engine: $(stat -c %s "$engine") bytes;" \
  "setup file: $(stat -c %s "$demo/setup.exe") bytes"
run_setup=setup.exe
if [ "$wine_run" = win64 ]; then
  why="this host cannot run 32-bit programs"
  [ "$(cache_value KQ_WINE_ARCH)" = win64 ] && why="KQ_WINE_ARCH=win64 asks for it"
  echo "== the 64-bit build of the same launcher and engine runs the sample setup (setup64.exe," \
    "under 64-bit Wine) because $why; setup.exe above is the shipped 32-bit file"
  make_setup "$demo/setup64.exe" build/win64/launcher/setup.exe build/win64/installer/win32/KQInstall.exe \
    --x64-stub
  run_setup=setup64.exe
  export WINEARCH=win64
fi

# A Wine prefix of the demo's own, headless.
export WINEPREFIX=$PWD/$demo/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
timeout 540 "$loader" wineboot -i </dev/null >/dev/null 2>&1
wine_path() { timeout 60 "$loader" winepath -u "$1" 2>/dev/null; }
local_app_data=$(timeout 60 "$loader" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
app_data=$(timeout 60 "$loader" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
folder=$(wine_path "$local_app_data\\Programs\\Sample App")
shortcut="$(wine_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")/Sample App.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample App'
log_here=$PWD/$demo/install.log
log=$(timeout 60 "$loader" winepath -w "$log_here" 2>/dev/null)

# setup.exe passes nothing on from its own command line: the engine's options
# come from KQINSTALL_OPTIONS, which it inherits.
echo "== KQINSTALL_OPTIONS=\"/S /LOG=$log\" $run_setup"
(cd "$demo" && KQINSTALL_OPTIONS="/S /LOG=$log" timeout 300 "$loader" "$run_setup" </dev/null)
timeout 60 wineserver -w || true
echo "== the engine's log:"
cat "$log_here"
grep -q "^exit code 0" "$log_here"

echo "== installed in $folder:"
(cd "$folder" && find . -type f | sort | xargs ls -l)
for file in bin/app.exe readme.txt docs/guide.txt docs/data.bin; do
  cmp "$demo/payload/$file" "$folder/$file"
done
echo "== the installed files equal the originals"
echo "== reg query \"$key\""
timeout 60 "$loader" reg query "$key" 2>/dev/null | tr -d '\r'
echo "== the Start-menu shortcut:"
ls -l "$shortcut"
# A shell link holds the target's path as 8-bit text, the working folder as UTF-16.
echo "   starts:   $(strings -a "$shortcut" | grep -m1 -E '^[A-Za-z]:\\' || echo '?')"
echo "   in:       $(strings -a -el "$shortcut" | sed -n 's/^.*\([A-Za-z]:\\\)/\1/p' | sed -n 1p)"

echo "== uninstalling silently: \"$local_app_data\\Programs\\Sample App\\Uninstall.exe\" /S"
code=0
timeout 300 "$loader" "$local_app_data\\Programs\\Sample App\\Uninstall.exe" /S "/LOG=$log" </dev/null || code=$?
echo "== Uninstall.exe ended with exit code $code"
for _ in $(seq 50); do [ -e "$folder" ] || break; sleep 0.2; done
timeout 60 wineserver -w || true
echo "== the uninstaller's log:"
cat "$log_here"
echo "== what is left:"
left=0
if [ -e "$folder" ]; then echo "the folder $folder"; left=1; fi
if [ -e "$shortcut" ]; then echo "the shortcut"; left=1; fi
if timeout 60 "$loader" reg query "$key" >/dev/null 2>&1; then echo "the Uninstall key"; left=1; fi
temp=$(wine_path "$(timeout 60 "$loader" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
for copy in "$temp"/KQUninstall-*.exe; do
  if [ -e "$copy" ]; then echo "the uninstaller's copy $copy"; left=1; fi
done
[ "$code" = 0 ] || left=1
[ "$left" = 0 ] && echo "nothing: the folder, the shortcut, the Uninstall key and the uninstaller's" \
  "temporary copy are gone"
# setup.exe deletes nothing it writes: its copy of block 1 and the engine stay.
windows=$(wine_path 'C:\windows')
launcher_files=$(cd / && for f in "$temp"/KQI*.tmp "$windows"/KQInstall.exe "$temp"/KQInstall.exe; do
  [ -e "$f" ] && printf ' %s' "$(basename "$f")"; done; true)
[ -z "$launcher_files" ] || echo "(setup.exe itself leaves, as it always does:$launcher_files)"
exit "$left"
