#!/usr/bin/env bash
# Photographs every page of the installer's windows: packs a sample product's
# setup file (with a license, a program to run, the author's images and tasks), runs it under Xvfb and
# Wine, moves through the pages by keyboard as a person would, photographs
# each, then does the same with the uninstaller; then Welcome, License and
# Install Folder in German, Japanese and Arabic. A page that does not show
# within its time limit fails the run, naming the page.
#   scripts/screenshots.sh [--build-dir DIR] [--out DIR]
# Without --build-dir it sets up the machine and builds into build/ first (as
# scripts/demo.sh does). The pictures go to --out (default docs/screenshots).
# With GUI_SESSION naming a session of tests/installer/gui/gui-harness.sh (the
# CTest fixture) it uses that one; otherwise it makes its own display and
# Wine prefix and ends them when done.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=""
out=$root/docs/screenshots
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
    --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  cd "$root"
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${KQ_WINE_ARCH:+-DKQ_WINE_ARCH=$KQ_WINE_ARCH}
  cmake --build build -j2
  build=$root/build
fi

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
GUI_ARCH=$(cache_value KQ_WINE_RUN)
if [ "$GUI_ARCH" != win32 ] && [ "$GUI_ARCH" != win64 ]; then
  echo "cannot show the installer's windows: $(cache_value KQ_WINE_UNAVAILABLE)" >&2
  exit 1
fi
GUI_LOADER=$(cache_value KQ_WINE_LOADER)
GUI_PROGRAMS=$(cache_value KQ_WINE_PROGRAMS_DIR)
GUI_KQPACK=$build/tools/kqpack/kqpack
source "$root/tests/installer/gui/gui-harness.sh"

start=$SECONDS
mkdir -p "$out"
if [ -n "${GUI_SESSION:-}" ]; then
  GUI_WORK=${GUI_WORK:-$build}/screenshots-run
  rm -rf "$GUI_WORK"
  gui_attach "$GUI_SESSION"
else
  GUI_WORK=$build/screenshots-run
  rm -rf "$GUI_WORK"
  gui_start
fi

product="Sample App"
sample=$GUI_WORK/sample
# 48 MiB of noise in many files keeps the Installing and Uninstalling pages
# up long enough to be photographed. The author's side and header images
# are on.
gui_make_setup "$sample" "$product" yes 48 4000 yes
title() { gui_setup_title "$product" "$@"; }
# Photographs the window of a page and checks that it still shows that page:
#   photo <page name> <X window id> <file> <page title> [now]
photo() {
  gui_photo "$1" "$2" "$out/$3" "${5:-}" "$4"
  gui_note "photographed $1: $out/$3"
}

gui_run "$sample/setup.exe"
id=$(gui_wait_window Welcome "$(title Welcome)" 90)
photo Welcome "$id" 1-welcome.png "$(title Welcome)"
gui_keys Welcome "$id" Return
id=$(gui_wait_window License "$(title "License Agreement")" 30)
gui_keys License "$id" alt+a
gui_wait_text License "$(title "License Agreement")" 'Button checked.*"I &accept' 10 >/dev/null
photo License "$id" 2-license.png "$(title "License Agreement")"
gui_keys License "$id" Return
id=$(gui_wait_window "Install Folder" "$(title "Install Folder")" 30)
photo "Install Folder" "$id" 3-folder.png "$(title "Install Folder")"
gui_keys "Install Folder" "$id" Return
id=$(gui_wait_window Installing "$(title Installing)" 30)
installing=$(title Installing)
# With the list of files shown.
gui_keys Installing "$id" alt+d
gui_wait_text Installing "$installing" '^  ListBox' 10 >/dev/null
# A first picture at once; a second with the bar a quarter of the way along or
# more replaces it if the page is still there by then.
photo Installing "$id" 4-installing.png "$installing" now
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ] && [ -n "$(gui_find_window "$installing")" ]; do
  position=$(gui_text "$installing" | sed -n 's|.*msctls_progress32.* pos=\([0-9]*\)/\([0-9]*\).*|\1 \2|p')
  if [ -n "$position" ] && [ $((${position% *} * 4)) -ge "${position#* }" ]; then
    gui_photo Installing "$id" "$GUI_WORK/installing.png" now
    [ "$(timeout 10 xdotool getwindowname "$id" 2>/dev/null)" = "$installing" ] &&
      mv "$GUI_WORK/installing.png" "$out/4-installing.png"
    break
  fi
  sleep 0.1
done
id=$(gui_wait_window Completed "$(title Completed)" 180)
photo Completed "$id" 5-finished.png "$(title Completed)"
gui_keys Completed "$id" Return
gui_wait_idle 60 "the setup after Close"
gui_check_product_installed "$sample" "$product"

folder=$(gui_install_folder "$product")
gui_run "$(gui_windows_path "$folder")\\Uninstall.exe"
id=$(gui_wait_window "Uninstall Confirm" "$(gui_uninstall_title "$product" Confirm)" 90)
photo "Uninstall Confirm" "$id" 6-uninstall-confirm.png "$(gui_uninstall_title "$product" Confirm)"
gui_keys "Uninstall Confirm" "$id" Return
id=$(gui_wait_window Uninstalling "$(gui_uninstall_title "$product" Uninstalling)" 30)
photo Uninstalling "$id" 7-uninstalling.png "$(gui_uninstall_title "$product" Uninstalling)" now
id=$(gui_wait_window "Uninstall Completed" "$(gui_uninstall_title "$product" Completed)" 180)
photo "Uninstall Completed" "$id" 8-uninstall-done.png "$(gui_uninstall_title "$product" Completed)"
gui_keys "Uninstall Completed" "$id" Return
gui_wait_idle 60 "the uninstaller after Close"
for _ in $(seq 50); do [ -e "$folder" ] || break; sleep 0.2; done
gui_check_nothing_left "$product"

# Welcome, License and Install Folder in other languages (/LANG=), then Cancel:
#   in_language <code> <setup title> <Welcome> <License> <Install Folder> <Next's label>
in_language() {
  local code=$1 base=$2 id
  (export KQINSTALL_OPTIONS=/LANG=$code; gui_run "$sample/setup.exe")
  id=$(gui_wait_window "$code Welcome" "$base: $3" 90)
  photo "$code Welcome" "$id" "$code-1-welcome.png" "$base: $3"
  gui_keys "$code Welcome" "$id" Return
  id=$(gui_wait_window "$code License" "$base: $4" 30)
  # Accepted by keys that need no letter of the language: Tab into the
  # choice (on "I do not accept"), Up to "I accept"; Next comes on.
  gui_keys "$code License" "$id" Tab Up
  gui_wait_text "$code License" "$base: $4" "Button \"$(gui_regex_quote "$6")\"" 10 >/dev/null
  photo "$code License" "$id" "$code-2-license.png" "$base: $4"
  gui_keys "$code License" "$id" Return
  id=$(gui_wait_window "$code Install Folder" "$base: $5" 30)
  photo "$code Install Folder" "$id" "$code-3-folder.png" "$base: $5"
  gui_keys "$code Install Folder" "$id" Escape
  id=$(gui_wait_window "the $code question whether to leave" "$base" 30)
  gui_keys "the $code question whether to leave" "$id" y
  gui_wait_idle 60 "the $code setup after leaving"
}
in_language de "$product 1.2.3 Setup" Willkommen Lizenzvereinbarung Zielordner "&Weiter >"
in_language ja "$product 1.2.3 セットアップ" ようこそ 使用許諾契約 インストール先 "次へ(&N) >"
gui_link_fonts arabic
in_language ar "إعداد $product 1.2.3" مرحبًا "اتفاقية الترخيص" "مجلد التثبيت" "ال&تالي >"
gui_link_fonts cjk

# The Install Folder page at 192 DPI (200 %), as a high-resolution screen
# shows it; then the DPI goes back for whatever runs next in the session.
gui_set_dpi 192
gui_run "$sample/setup.exe"
id=$(gui_wait_window "Welcome at 192 DPI" "$(title Welcome)" 90)
gui_keys "Welcome at 192 DPI" "$id" Return
id=$(gui_wait_window "License at 192 DPI" "$(title "License Agreement")" 30)
gui_keys "License at 192 DPI" "$id" alt+a
gui_wait_text "License at 192 DPI" "$(title "License Agreement")" 'Button checked.*"I &accept' 10 >/dev/null
gui_keys "License at 192 DPI" "$id" Return
id=$(gui_wait_window "Install Folder at 192 DPI" "$(title "Install Folder")" 30)
photo "Install Folder at 192 DPI" "$id" 192dpi-3-folder.png "$(title "Install Folder")"
gui_keys "Install Folder at 192 DPI" "$id" Escape
id=$(gui_wait_window "the question whether to leave" "$product 1.2.3 Setup" 30)
gui_keys "the question whether to leave" "$id" y
gui_wait_idle 60 "the setup at 192 DPI after leaving"
gui_set_dpi 96
gui_check_nothing_left "$product"
gui_note "every page shown and photographed in $((SECONDS - start)) s: $out"
