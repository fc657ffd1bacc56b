# Drives the installer's windows under Xvfb and Wine: sourced by the GUI tests
# and by scripts/screenshots.sh. Every step has a time limit; a window or page
# that does not show within it stops the run with a message naming the page.
#
# The caller sets, before gui_start or gui_attach:
#   GUI_LOADER    the Wine loader that runs the Windows build (KQ_WINE_LOADER)
#   GUI_ARCH      win32 or win64 (KQ_WINE_RUN)
#   GUI_PROGRAMS  the Windows build that runs here (KQ_WINE_PROGRAMS_DIR)
#   GUI_WORK      a folder of this run's own
#
# A session is an X display of Xvfb and a fresh Wine prefix whose windows
# appear on it. gui_start makes one for this shell and ends it on exit;
# gui_session create|stop DIR makes one that outlives the shell (for a CTest
# fixture) and gui_attach DIR joins it.

GUI_SPY_NAME=tests/installer/gui/win32/kq_window_text.exe

gui_note() { printf '== %s\n' "$*" >&2; }

# Stops the run: the message, what the screen showed and its windows' text.
gui_fail() {
  printf 'GUI FAILURE: %s\n' "$*" >&2
  if [ -n "${DISPLAY:-}" ] && [ -n "${GUI_WORK:-}" ]; then
    timeout 20 import -window root "$GUI_WORK/failure-screen.png" 2>/dev/null &&
      printf 'the screen at that moment: %s\n' "$GUI_WORK/failure-screen.png" >&2
    printf 'the windows on the screen:\n' >&2
    gui_text 2>/dev/null | sed 's/^/  /' >&2 || true
    printf 'their titles as X knows them:\n' >&2
    for id in $(timeout 10 xdotool search --onlyvisible --name . 2>/dev/null); do
      printf '  %s "%s"\n' "$id" "$(timeout 5 xdotool getwindowname "$id" 2>/dev/null)" >&2
    done
  fi
  exit 1
}

gui_wine_environment() {
  export WINEPREFIX=$1/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$GUI_ARCH" = win64 ]; then export WINEARCH=win64; else unset WINEARCH; fi
  unset WAYLAND_DISPLAY
}

# Starts Xvfb on a free display (it writes the number it took to a file) and
# waits for it: <session folder>. Prints its process id.
gui_start_xvfb() {
  local session=$1
  rm -f "$session/display"
  # Apart from the caller's output, so that a CTest fixture can end.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$session/display" </dev/null >"$session/xvfb.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$session/xvfb.pid"
  local deadline=$((SECONDS + 30))
  until [ -s "$session/display" ] && grep -q '^[0-9]' "$session/display"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$session/xvfb.log" >&2
      gui_fail "Xvfb did not start"
    fi
    [ $SECONDS -lt $deadline ] || gui_fail "Xvfb did not tell its display within 30 s"
    sleep 0.1
  done
}

gui_join() {
  local session=$1
  GUI_SESSION=$session
  export DISPLAY=":$(head -n1 "$session/display")"
  gui_wine_environment "$session"
}

# A fresh prefix whose windows are drawn by Wine itself with their frames
# (there is no window manager on Xvfb) and take the keyboard when shown.
gui_make_prefix() {
  local session=$1
  rm -rf "$session/prefix"
  gui_note "a fresh Wine prefix ($GUI_ARCH) on display $DISPLAY"
  timeout 540 "$GUI_LOADER" wineboot -i </dev/null >/dev/null 2>&1 ||
    gui_fail "wineboot could not make the prefix $WINEPREFIX"
  timeout 60 "$GUI_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    </dev/null >/dev/null 2>&1 || gui_fail "could not set up Wine's X11 driver"
  gui_link_fonts cjk
  timeout 60 wineserver -w || true
}

# The dialogs' font lacks Chinese, Japanese and Arabic letters: Windows links
# it to fonts that have them, here the system's WenQuanYi (cjk) or DejaVu
# (arabic); Wine takes the first linked font only. For the programs started
# from now on: gui_link_fonts cjk|arabic
gui_link_fonts() {
  local link='wqy-microhei.ttc,WenQuanYi Micro Hei' face
  [ "$1" = arabic ] && link='DejaVuSans.ttf,DejaVu Sans'
  for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
    timeout 60 "$GUI_LOADER" reg add \
      'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d "$link" /f </dev/null >/dev/null 2>&1 ||
      gui_fail "could not link the dialogs' font"
  done
  timeout 60 wineserver -w || true
}

gui_stop_session() {
  local session=$1
  if [ -d "$session/prefix" ]; then
    WINEPREFIX=$session/prefix timeout 60 wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -s "$session/xvfb.pid" ]; then
    local pid
    pid=$(cat "$session/xvfb.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$session/xvfb.pid"
  fi
}

# gui_session create|stop <folder>: a session that outlives this shell.
gui_session() {
  local action=$1 session=$2
  case $action in
    create)
      gui_stop_session "$session"
      rm -rf "$session"
      mkdir -p "$session"
      GUI_WORK=$session
      trap 'gui_stop_session "$session"' ERR
      gui_start_xvfb "$session"
      gui_join "$session"
      gui_make_prefix "$session"
      trap - ERR
      ;;
    stop) gui_stop_session "$session" ;;
    *) gui_fail "gui_session create|stop <folder>, not $action" ;;
  esac
}

# A session of this shell's own, ended when the shell exits.
gui_start() {
  mkdir -p "$GUI_WORK"
  local session=$GUI_WORK/session
  rm -rf "$session"
  mkdir -p "$session"
  trap 'gui_stop_session "'"$session"'"' EXIT
  trap 'exit 130' INT TERM
  gui_start_xvfb "$session"
  gui_join "$session"
  gui_make_prefix "$session"
}

# Joins a session made by gui_session create; on exit every Wine program this
# shell left running is ended (the server restarts for the next user).
gui_attach() {
  local session=$1
  [ -s "$session/display" ] && [ -d "$session/prefix" ] ||
    gui_fail "no GUI session in $session (the fixture that makes it did not run)"
  gui_join "$session"
  mkdir -p "$GUI_WORK"
  trap 'timeout 60 wineserver -k >/dev/null 2>&1 || true' EXIT
  trap 'exit 130' INT TERM
}

# Runs a Windows program of the session in the background: <program> [args...]
gui_run() {
  (cd "$GUI_WORK" && exec timeout 600 "$GUI_LOADER" "$@" </dev/null >>"$GUI_WORK/wine.log" 2>&1) &
}

# Waits for the Wine programs to end (the prefix's server goes with the last
# one): <seconds> <what>.
gui_wait_idle() {
  timeout "$1" wineserver -w || gui_fail "$2 did not end within $1 s"
}

# A Windows path of a Unix one, and back.
gui_windows_path() { timeout 60 "$GUI_LOADER" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
gui_unix_path() { timeout 60 "$GUI_LOADER" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
gui_expand() { timeout 60 "$GUI_LOADER" cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }

# What the windows show, as text (see win32/WindowText.cpp): [title part]
gui_text() {
  timeout 30 "$GUI_LOADER" "$GUI_PROGRAMS/$GUI_SPY_NAME" "$@" </dev/null 2>/dev/null | tr -d '\r'
}

# Prints the X window ids of the shown windows titled exactly <title> (none: nothing).
gui_find_window() {
  timeout 10 xdotool search --onlyvisible --name "^$(gui_regex_quote "$1")\$" 2>/dev/null || true
}

# Waits for the window titled exactly <title> and prints its X window id:
#   gui_wait_window <page name> <title> [seconds]
# xdotool's own waiting (search --sync) gives up at the first X error, which a
# window closing during the search causes: this one searches again.
gui_wait_window() {
  local page=$1 title=$2 limit=${3:-60} ids
  local deadline=$((SECONDS + limit))
  while :; do
    ids=$(gui_find_window "$title")
    if [ -n "$ids" ]; then
      head -n1 <<<"$ids"
      return 0
    fi
    [ $SECONDS -lt $deadline ] ||
      gui_fail "the $page page did not show within $limit s (no window titled \"$title\")"
    sleep 0.2
  done
}

# Waits until no window titled exactly <title> is shown: <what> <title> [seconds]
gui_wait_gone() {
  local what=$1 title=$2 limit=${3:-60}
  local deadline=$((SECONDS + limit))
  while [ -n "$(gui_find_window "$title")" ]; do
    [ $SECONDS -lt $deadline ] || gui_fail "$what (\"$title\") stayed on the screen for $limit s"
    sleep 0.2
  done
}

# Waits until the window titled <title> shows a control line that matches
# <pattern> (grep -E) in the text of win32/WindowText.cpp, and prints that text:
#   gui_wait_text <what> <title> <pattern> [seconds]
gui_wait_text() {
  local what=$1 title=$2 pattern=$3 limit=${4:-60}
  local deadline=$((SECONDS + limit)) text
  while :; do
    text=$(gui_text "$title" | awk -v t="$title" '
      /^window / { keep = index($0, "\"" t "\"") == length($0) - length(t) - 1 }
      keep')
    if grep -qE -- "$pattern" <<<"$text"; then
      printf '%s\n' "$text"
      return 0
    fi
    [ $SECONDS -lt $deadline ] ||
      gui_fail "$what: the window \"$title\" did not show /$pattern/ within $limit s; it showed: $text"
    sleep 0.3
  done
}

# Fails when a control of the window titled <title> lies outside its client
# area or over another control (a text that grew without room):
#   gui_check_layout <what> <title>
gui_check_layout() {
  local what=$1 title=$2 problems
  problems=$(gui_wait_text "$what" "$title" '@' 10 | awk '
    /^window / { if (match($0, / client=[0-9]+x[0-9]+ /)) {
        split(substr($0, RSTART + 8, RLENGTH - 9), c, "x"); cw = c[1]; ch = c[2] }
      next }
    $1 == "#32770" || !match($0, / @-?[0-9]+,-?[0-9]+ [0-9]+x[0-9]+$/) { next }
    {
      split(substr($0, RSTART + 2), p, /[, x]/)
      n++; x[n] = p[1]; y[n] = p[2]; w[n] = p[3]; h[n] = p[4]; line[n] = $0
      if (p[1] < 0 || p[2] < 0 || p[1] + p[3] > cw || p[2] + p[4] > ch)
        print "outside the window (" cw "x" ch "):" $0
    }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i])
          print "overlap:" line[i] " / " line[j]
    }')
  [ -z "$problems" ] || gui_fail "the $what page: controls do not fit: $problems"
}

# Types text into the control that has the focus of a window:
#   gui_type <page name> <X window id> <text>
gui_type() {
  timeout 10 xdotool windowfocus --sync "$2" 2>/dev/null ||
    gui_fail "the $1 page: its window ($2) does not take the input focus"
  timeout 60 xdotool type --clearmodifiers --delay 40 "$3" ||
    gui_fail "the $1 page: could not type $3"
}

# Sets the screen's DPI for the Wine programs started from now on: <dpi>
gui_set_dpi() {
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  timeout 60 "$GUI_LOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$1" /f </dev/null >/dev/null 2>&1 || gui_fail "could not set the DPI to $1"
  timeout 60 wineserver -w || true
}

gui_regex_quote() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }

# Types keys (xdotool names: Return, Tab, alt+n, space, Escape) into a
# window, as the keyboard does: the window gets the input focus, then the keys
# go to whatever has it (a key that closes the window must not find it gone):
#   gui_keys <page name> <X window id> key...
gui_keys() {
  local page=$1 id=$2
  shift 2
  timeout 10 xdotool windowfocus --sync "$id" 2>/dev/null ||
    gui_fail "the $page page: its window ($id) does not take the input focus"
  timeout 20 xdotool key --clearmodifiers --delay 80 "$@" ||
    gui_fail "the $page page: could not type the keys $*"
}

# Photographs a window into <file> (PNG with a palette, as small as optipng
# makes it): <page name> <X window id> <file> [now] [title]
# A page may still be drawing: it is taken until two pictures agree (bounded);
# "now" takes a page that moves (a progress bar) at once. With a title, the
# window must still have it once the picture is taken.
gui_photo() {
  local page=$1 id=$2 file=$3 title=${5:-} tries=5 previous="" shot
  [ "${4:-}" = now ] && tries=1
  # The active window, as a person sees the one they work in.
  timeout 10 xdotool windowfocus --sync "$id" 2>/dev/null || true
  for _ in $(seq "$tries"); do
    [ "$tries" = 1 ] || sleep 0.3
    timeout 20 import -window "$id" "$file.raw.png" 2>/dev/null ||
      gui_fail "the $page page: could not photograph its window ($id)"
    shot=$(md5sum <"$file.raw.png")
    [ "$shot" = "$previous" ] && break
    previous=$shot
  done
  # Pages only move on: one that still has its title after the picture had
  # it when the picture was taken.
  [ -z "$title" ] || [ "$(timeout 10 xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] ||
    gui_fail "the $page page went while it was photographed"
  timeout 60 convert "$file.raw.png" +dither -colors 256 -strip "PNG8:$file" ||
    gui_fail "the $page page: could not convert its picture"
  rm -f "$file.raw.png"
  if command -v optipng >/dev/null; then timeout 60 optipng -quiet -o2 "$file" || true; fi
}

# Packs a sample product's setup file (kqpack sfx --product):
#   gui_make_setup <folder> <product name> <license: yes|no> <MiB of noise> [small files]
#                  [wizard images: yes|no]
# With the author's look the product also offers the tasks (a desktop
# shortcut, checked, labelled in the wizard's language; bin on PATH,
# unchecked, with the author's English label).
# The folder gets product/, payload/ (a program, a readme, a guide, that many
# MiB of incompressible data stored in 64 KiB files, and that many small
# files: they keep the Installing and Uninstalling pages up a while, with the
# bar moving evenly) and setup.exe. GUI_KQPACK names kqpack.
gui_make_setup() {
  local folder=$1 name=$2 license=$3 noise=$4 small=${5:-0} look=${6:-no}
  rm -rf "$folder"
  mkdir -p "$folder/product" "$folder/payload/bin" "$folder/payload/docs"
  if [ "$look" = yes ]; then
    # A side image as a 24-bit BMP, a header image as a PNG with transparency.
    timeout 60 convert -size 164x314 gradient:'#0b3d6e-#5fa8d3' -fill '#ffffff80' \
      -draw 'circle 82,230 82,190' -draw 'rectangle 30,60 134,70' \
      "BMP3:$folder/product/side.bmp" &&
      timeout 60 convert -size 150x57 xc:none -fill '#0b3d6e' -draw 'roundrectangle 4,6 146,51 12,12' \
        -fill '#5fa8d3' -draw 'circle 120,28 120,14' "PNG32:$folder/product/top.png" ||
      gui_fail "could not draw the wizard's images"
  fi
  {
    printf '[Product]\r\nName=%s\r\nVersion=1.2.3\r\nPublisher=Example Ltd\r\n' "$name"
    printf 'URL=https://example.org\r\n'
    [ "$license" = yes ] && printf 'License=License.txt\r\n'
    printf '[Install]\r\nScope=user\r\nFolder={userprograms}\\%s\r\nRun=bin\\app.exe\r\n' "$name"
    printf 'Readme=readme.txt\r\n'
    [ "$look" = yes ] && printf 'PathFolder=bin\r\n'
    printf '[Shortcuts]\r\n%s=bin\\app.exe\r\n' "$name"
    [ "$look" = yes ] && printf '[Wizard]\r\nImage=side.bmp\r\nHeaderImage=top.png\r\n' &&
      printf '[Tasks]\r\ndesktop=checked\r\n' &&
      printf 'path=Add the program to &PATH|unchecked\r\n'
    true
  } >"$folder/product/Setup.ini"
  if [ "$license" = yes ]; then
    # Longer than its box, so that where it opens can be seen.
    {
      printf '%s License Agreement\r\n\r\n' "$name"
      printf 'Permission is granted to use %s on any number of computers.\r\n' "$name"
      printf 'The software is provided as is, without warranty of any kind.\r\n'
      for clause in $(seq 3 30); do printf '%s. Further terms of the sample.\r\n' "$clause"; done
    } >"$folder/product/License.txt"
  fi
  printf 'MZ the sample program\r\n' >"$folder/payload/bin/app.exe"
  printf '%s\r\n' "$name" >"$folder/payload/readme.txt"
  printf 'Chapter 1\r\nChapter 2\r\n' >"$folder/payload/docs/guide.txt"
  if [ "$noise" -gt 0 ]; then
    mkdir -p "$folder/payload/media"
    head -c "$((noise * 1048576))" /dev/urandom |
      split -b 65536 -d -a 5 --additional-suffix=.bin - "$folder/payload/media/part"
  fi
  if [ "$small" -gt 0 ]; then
    mkdir -p "$folder/payload/samples"
    for part in $(seq -w 1 "$small"); do
      printf 'Page %s\r\n' "$part" >"$folder/payload/samples/page$part.txt"
    done
  fi
  local stub_option=()
  [ "$GUI_ARCH" = win64 ] && stub_option=(--x64-stub)
  timeout 300 "$GUI_KQPACK" sfx --stub "$GUI_PROGRAMS/launcher/setup.exe" \
    --engine "$GUI_PROGRAMS/installer/win32/KQInstall.exe" --product "$folder/product/Setup.ini" \
    --payload "$folder/payload" -o "$folder/setup.exe" -m non -q "${stub_option[@]}" ||
    gui_fail "kqpack could not pack the sample setup of $name"
}

# Where a per-user product is installed (Unix path): <product name>
gui_install_folder() {
  gui_unix_path "$(gui_expand '%LOCALAPPDATA%')\\Programs\\$1"
}

# Reports every file of the payload that is missing or differs in the install
# folder: <setup folder> <install folder>. Fails when one is.
gui_check_installed() {
  local payload=$1/payload installed=$2 file bad=0
  [ -d "$installed" ] || gui_fail "the install folder $installed does not exist"
  while IFS= read -r file; do
    if ! cmp -s "$payload/$file" "$installed/$file"; then
      echo "not installed as packed: $file" >&2
      bad=1
    fi
  done < <(cd "$payload" && find . -type f | sed 's|^\./||')
  [ $bad = 0 ] || gui_fail "the installed files differ from the payload"
}

# The wizard's windows name their page in the title bar; message boxes carry
# the title without the page.
gui_setup_title() { printf '%s 1.2.3 Setup%s' "$1" "${2:+: $2}"; }
gui_uninstall_title() { printf '%s Uninstall%s' "$1" "${2:+: $2}"; }

# Where a product leaves traces besides its folder: <product name>
gui_uninstall_key() { printf 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s' "$1"; }
gui_shortcut() {
  printf '%s/%s.lnk' \
    "$(gui_unix_path "$(gui_expand '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")" "$1"
}

gui_desktop_shortcut() {
  printf '%s/%s.lnk' "$(gui_unix_path "$(gui_expand '%USERPROFILE%')\\Desktop")" "$1"
}

# Fails unless the product is installed: its files, Uninstall key, shortcut:
#   gui_check_product_installed <setup folder> <product name>
gui_check_product_installed() {
  local folder
  folder=$(gui_install_folder "$2")
  gui_check_installed "$1" "$folder"
  [ -f "$folder/Uninstall.exe" ] || gui_fail "no Uninstall.exe in $folder"
  timeout 60 "$GUI_LOADER" reg query "$(gui_uninstall_key "$2")" >/dev/null 2>&1 ||
    gui_fail "the Uninstall key of $2 is missing"
  [ -f "$(gui_shortcut "$2")" ] || gui_fail "the Start-menu shortcut of $2 is missing"
}

# Fails when anything of the product is left: <product name>
gui_check_nothing_left() {
  local folder left=()
  folder=$(gui_install_folder "$1")
  [ -e "$folder" ] && left+=("the folder $folder: $(cd "$folder" && find . -type f | head -5 | paste -sd' ')")
  timeout 60 "$GUI_LOADER" reg query "$(gui_uninstall_key "$1")" >/dev/null 2>&1 &&
    left+=("the Uninstall key")
  [ -e "$(gui_shortcut "$1")" ] && left+=("the Start-menu shortcut")
  [ -e "$(gui_desktop_shortcut "$1")" ] && left+=("the desktop shortcut")
  [ ${#left[@]} -eq 0 ] || gui_fail "left behind: ${left[*]}"
}

# Installs silently (no window): <setup folder>
gui_install_silently() {
  (cd "$GUI_WORK" && KQINSTALL_OPTIONS=/S timeout 300 "$GUI_LOADER" "$1/setup.exe" </dev/null \
    >>"$GUI_WORK/wine.log" 2>&1) || gui_fail "the silent install of $1 failed"
  gui_wait_idle 120 "the silent install"
}
