#!/usr/bin/env bash
# Compares our setup file with NSIS (makensis), the installer compiler a setup
# author would otherwise pick on a Linux build machine, in one run: for one
# payload (an application tree: Wine's x86-64 wordpad.exe as bin/app.exe,
# notepad.exe and six DLLs such a program ships, four license texts as
# documents; 13 files, about 25 MB) it builds our setup.exe (`kqpack sfx
# --product`: the default, block 2 as LZMA2 chained across the files, and
# `--method lh5` at the default level and at -9) and an NSIS installer doing
# the same job (per-user folder, license page, uninstaller, Start-menu
# shortcut, Uninstall key; Modern UI 2) with `SetCompressor /SOLID lzma`, the
# same with `SetCompressorDictSize 32`, and with zlib, NSIS's default. It prints the
# setup file's size, the build's processor time (best of three), whether a
# second build gives the same bytes, the size of a setup holding one tiny file
# (our launcher and engine against NSIS's stub and uninstaller), and the
# silent install's wall clock under Wine (where only 64-bit Wine runs, of the
# x86-64 builds: ours from build/win64, NSIS's Target amd64-unicode).
# Ratios are against NSIS measured in the same run.
# Usage: bench/installers.sh        (needs makensis: apt-get install nsis)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v makensis >/dev/null; then
  echo "makensis is missing: install NSIS (Debian: apt-get install nsis) to run this comparison" >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
wine_run=$(cache_value KQ_WINE_RUN)
# Only what the comparison runs: kqpack and the Windows builds.
targets=(kqpack kq_win32)
[ "$wine_run" = win64 ] && targets+=(kq_win64)
cmake --build build --target "${targets[@]}" -j2 >/dev/null

loader=$(cache_value KQ_WINE_LOADER)
kqpack=build/tools/kqpack/kqpack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000

# The payload: a program, the libraries it comes with, documents.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
payload=$work/payload
mkdir -p "$payload/bin" "$payload/docs"
cp "$wine_dlls/wordpad.exe" "$payload/bin/app.exe"
for f in notepad.exe riched20.dll comctl32.dll gdiplus.dll wininet.dll msvcp140.dll ucrtbase.dll; do
  cp "$wine_dlls/$f" "$payload/bin/"
done
for f in GPL-3 GPL-2 LGPL-2.1 Apache-2.0; do
  cp "/usr/share/common-licenses/$f" "$payload/docs/$f.txt"
done
printf 'Sample App\r\n' >"$payload/readme.txt"
tiny=$work/tiny
mkdir -p "$tiny/bin"
printf 'MZ the sample program\r\n' >"$tiny/bin/app.exe"

product=$work/product
mkdir -p "$product"
cat >"$product/Setup.ini" <<'INI'
[Product]
Name=Sample App
Version=1.2.3
Publisher=Example Ltd
License=License.txt
Languages=en
[Install]
Scope=user
Folder={userprograms}\Sample App
Run=bin\app.exe
[Shortcuts]
Sample App=bin\app.exe
INI
cp /usr/share/common-licenses/Apache-2.0 "$product/License.txt"

# The same job for NSIS: defines OUT, PAYLOAD, LICENSE, SOLID_LZMA, TARGET.
cat >"$work/setup.nsi" <<'NSI'
Unicode true
!ifdef TARGET
Target ${TARGET}
!endif
!ifdef SOLID_LZMA
SetCompressor /SOLID lzma
!endif
!ifdef DICT32
SetCompressorDictSize 32
!endif
Name "Sample App"
OutFile "${OUT}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Sample App"
VIProductVersion 1.2.3.0
VIAddVersionKey ProductName "Sample App"
VIAddVersionKey CompanyName "Example Ltd"
VIAddVersionKey ProductVersion 1.2.3
VIAddVersionKey FileVersion 1.2.3
VIAddVersionKey FileDescription "Sample App Setup"
!include MUI2.nsh
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\app.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample App"
Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Sample App.lnk" "$INSTDIR\bin\app.exe"
  WriteRegStr HKCU "${KEY}" DisplayName "Sample App"
  WriteRegStr HKCU "${KEY}" DisplayVersion 1.2.3
  WriteRegStr HKCU "${KEY}" Publisher "Example Ltd"
  WriteRegStr HKCU "${KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKCU "${KEY}" UninstallString '"$INSTDIR\Uninstall.exe"'
SectionEnd
Section Uninstall
  SetShellVarContext current
  Delete "$SMPROGRAMS\Sample App.lnk"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKCU "${KEY}"
SectionEnd
NSI

# Best processor seconds (user + system) of three runs of a command.
cpu_time() {
  local best=999999
  for _ in 1 2 3; do
    /usr/bin/time -o "$work/time" -f "%U %S" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    read -r user sys <"$work/time"
    best=$(echo "x = $user + $sys; if (x < $best) x else $best" | bc -l)
  done
  echo "$best"
}

# Builders set CMD to the command that writes <output> from <payload>, so
# that /usr/bin/time runs the tool itself.
ours() {  # <payload> <output> <launcher build> [kqpack options]
  CMD=("$kqpack" sfx --stub "$3/launcher/setup.exe" --engine "$3/installer/win32/KQInstall.exe"
    --product "$product/Setup.ini" --payload "$1" -o "$2" -q --force "${@:4}")
}
nsis() {  # <payload> <output> [makensis options]
  CMD=(makensis -V1 -DOUT="$2" -DPAYLOAD="$1" -DLICENSE="$product/License.txt" "${@:3}" "$work/setup.nsi")
}
build_with() { "$@" && "${CMD[@]}" >/dev/null; }

rows=()  # name|size|cpu|same bytes|tiny size
measure() {  # <name> <builder> <builder options after payload and output...>
  local name=$1 builder=$2
  shift 2
  local out=$work/full.exe again=$work/again.exe small=$work/small.exe
  rm -f "$out" "$again" "$small"
  build_with "$builder" "$payload" "$out" "$@"
  local cpu same
  "$builder" "$payload" "$again" "$@"
  cpu=$(cpu_time "${CMD[@]}") || exit 1
  if cmp -s "$out" "$again"; then same=yes; else same=no; fi
  build_with "$builder" "$tiny" "$small" "$@"
  rows+=("$name|$(stat -c %s "$out")|$cpu|$same|$(stat -c %s "$small")")
}

win32=build/win32
measure "kqpack sfx (default: LZMA2)" ours "$win32"
measure "kqpack sfx --method lh5" ours "$win32" --method lh5
measure "kqpack sfx --method lh5 -9" ours "$win32" --method lh5 -9
measure "NSIS lzma solid" nsis -DSOLID_LZMA
measure "NSIS lzma solid, dict 32 MiB" nsis -DSOLID_LZMA -DDICT32
measure "NSIS zlib (default)" nsis

field() {  # <row name> <field number>
  for r in "${rows[@]}"; do
    if [[ $r == "$1|"* ]]; then cut -d'|' -f"$2" <<<"$r"; fi
  done
}
lzma_size=$(field "NSIS lzma solid" 2) lzma_cpu=$(field "NSIS lzma solid" 3)
zlib_size=$(field "NSIS zlib (default)" 2) zlib_cpu=$(field "NSIS zlib (default)" 3)
lzma_tiny=$(field "NSIS lzma solid" 5) zlib_tiny=$(field "NSIS zlib (default)" 5)
payload_bytes=$(find "$payload" -type f -printf '%s\n' | paste -sd+ | bc)
ratio() { printf "%.2fx" "$(echo "$1 / $2" | bc -l)"; }

echo
echo "payload: $(find "$payload" -type f | wc -l) files, $payload_bytes bytes" \
  "($(cd "$payload" && find . -type f | sort | sed 's|^\./||' | paste -sd' '))"
echo "size x: our size over NSIS's; build x: NSIS's processor time over ours (above 1: we build faster)"
echo
echo "| setup | size | size % | size x lzma | size x zlib | build cpu s | build x lzma | build x zlib | same bytes again | one tiny file | tiny x lzma | tiny x zlib |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|"
for r in "${rows[@]}"; do
  IFS='|' read -r name size cpu same small <<<"$r"
  printf "| %s | %s | %.2f%% | %s | %s | %.2f | %s | %s | %s | %s | %s | %s |\n" "$name" "$size" \
    "$(echo "100 * $size / $payload_bytes" | bc -l)" "$(ratio "$size" "$lzma_size")" \
    "$(ratio "$size" "$zlib_size")" "$cpu" "$(ratio "$lzma_cpu" "$cpu")" "$(ratio "$zlib_cpu" "$cpu")" \
    "$same" "$small" "$(ratio "$small" "$lzma_tiny")" "$(ratio "$small" "$zlib_tiny")"
done

# Silent install under Wine, by wall clock (best of three), each into a clean
# per-user folder. Wine's processor time hides in wineserver, so only the wall
# clock is taken.
echo
if [ "$wine_run" != win32 ] && [ "$wine_run" != win64 ]; then
  echo "silent install time: not measurable on this host ($(cache_value KQ_WINE_UNAVAILABLE))"
  exit 0
fi
export WINEPREFIX=$PWD/build/bench-installers/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ "$wine_run" = win64 ] && export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$WINEPREFIX")"
[ -d "$WINEPREFIX" ] || timeout 540 "$loader" wineboot -i </dev/null >/dev/null 2>&1
timeout 60 wineserver -w || true
wineserver -p # one server for every run, so its start-up is not timed
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
win() { timeout 60 "$loader" "$@" 2>/dev/null | tr -d '\r'; }
local_app_data=$(win cmd /c echo %LOCALAPPDATA%)
app_data=$(win cmd /c echo %APPDATA%)
folder_win="$local_app_data\\Programs\\Sample App"
folder=$(win winepath -u "$folder_win")
shortcut="$(win winepath -u "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")/Sample App.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample App'
clean() {
  rm -rf "$folder" "$shortcut"
  win reg delete "$key" /f >/dev/null || true
}
installed_ok() {  # the payload's files (beside the uninstaller and its data), shortcut, key
  diff -r "$payload" "$folder" -x Uninstall.exe -x Uninstall.dat >&2 && [ -e "$shortcut" ] &&
    [ -e "$folder/Uninstall.exe" ] && win reg query "$key" >/dev/null
}
install_time() {  # <setup file> <extra environment/arguments...>: best wall seconds
  local best=999999
  for _ in 1 2 3; do
    clean
    local start end
    start=$(date +%s.%N)
    (cd "$(dirname "$1")" && env "${@:2}" timeout 300 "$loader" "$(basename "$1")" "${NSIS_ARGS[@]}" \
      </dev/null >/dev/null 2>&1) || { echo failed; return; }
    end=$(date +%s.%N)
    installed_ok || { echo "incomplete"; return; }
    best=$(echo "x = $end - $start; if (x < $best) x else $best" | bc -l)
  done
  clean
  printf "%.2f" "$best"
}

installs=()
launchers=$win32 ours_flags=()
if [ "$wine_run" = win64 ]; then
  launchers=build/win64 ours_flags=(--x64-stub)
  echo "this host runs only 64-bit Windows programs: the x86-64 builds install here (our launcher" \
    "and engine from build/win64, NSIS with Target amd64-unicode); sizes above are the 32-bit files"
fi
NSIS_ARGS=()
build_with ours "$payload" "$work/ours-run.exe" "$launchers" "${ours_flags[@]}"
installs+=("kqpack sfx (default: LZMA2)|$(install_time "$work/ours-run.exe" KQINSTALL_OPTIONS=/S)")
build_with ours "$payload" "$work/ours5-run.exe" "$launchers" "${ours_flags[@]}" --method lh5
installs+=("kqpack sfx --method lh5|$(install_time "$work/ours5-run.exe" KQINSTALL_OPTIONS=/S)")
nsis_target=()
[ "$wine_run" = win64 ] && nsis_target=(-DTARGET=amd64-unicode)
NSIS_ARGS=(/S "/D=$folder_win")
if build_with nsis "$payload" "$work/nsis-lzma-run.exe" -DSOLID_LZMA "${nsis_target[@]}" 2>/dev/null &&
  build_with nsis "$payload" "$work/nsis-lzma32-run.exe" -DSOLID_LZMA -DDICT32 "${nsis_target[@]}" \
    2>/dev/null &&
  build_with nsis "$payload" "$work/nsis-zlib-run.exe" "${nsis_target[@]}" 2>/dev/null; then
  installs+=("NSIS lzma solid|$(install_time "$work/nsis-lzma-run.exe")")
  installs+=("NSIS lzma solid, dict 32 MiB|$(install_time "$work/nsis-lzma32-run.exe")")
  installs+=("NSIS zlib (default)|$(install_time "$work/nsis-zlib-run.exe")")
else
  echo "NSIS install time: not measurable on this host (makensis cannot build for the" \
    "architecture Wine runs here)"
fi
lzma_wall="" zlib_wall=""
for r in "${installs[@]}"; do
  IFS='|' read -r name wall <<<"$r"
  [ "$name" = "NSIS lzma solid" ] && lzma_wall=$wall
  [ "$name" = "NSIS zlib (default)" ] && zlib_wall=$wall
done
number() { [[ $1 =~ ^[0-9.]+$ ]]; }
echo
echo "| silent install under Wine | wall s | x lzma | x zlib |"
echo "|---|---:|---:|---:|"
for r in "${installs[@]}"; do
  IFS='|' read -r name wall <<<"$r"
  xl=- xz=-
  if number "$wall" && number "$lzma_wall"; then xl=$(ratio "$lzma_wall" "$wall"); fi
  if number "$wall" && number "$zlib_wall"; then xz=$(ratio "$zlib_wall" "$wall"); fi
  echo "| $name | $wall | $xl | $xz |"
done
