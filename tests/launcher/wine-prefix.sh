#!/usr/bin/env bash
# The Wine prefix of the end-to-end tests.
#   wine-prefix.sh create <prefix> <loader> <win32|win64>
#       makes a fresh prefix with the Wine loader that runs the tests' build
#       (a 64-bit prefix for win64), keeps its server running and notes its
#       temporary folder
#   wine-prefix.sh stop <prefix> ...   ends the prefix's server
set -euo pipefail
action=$1
export WINEPREFIX=$2
loader=${3:-wine}
arch=${4:-win32}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Time limits, times KQ_WINE_TIMEOUT_SCALE where Wine is slow (under emulation).
scale=${KQ_WINE_TIMEOUT_SCALE:-1}
limit() { echo $(($1 * scale)); }
[ "$arch" = win64 ] && export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

case $action in
  create)
    if [ -d "$WINEPREFIX" ]; then
      timeout "$(limit 60)" wineserver -k >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
    fi
    # The first start sets the prefix up, which can take a while.
    timeout "$(limit 540)" "$loader" wineboot -i </dev/null >/dev/null 2>&1
    timeout "$(limit 60)" wineserver -w
    # A persistent server, detached from this script's output, serves every test.
    wineserver -p </dev/null >/dev/null 2>&1
    temp=$(timeout "$(limit 60)" "$loader" cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
    printf '%s\n%s\n' "$temp" "$(timeout "$(limit 60)" "$loader" winepath -u "$temp" 2>/dev/null)" \
      >"$WINEPREFIX/kq-temp-folder"
    cat "$WINEPREFIX/kq-temp-folder"
    ;;
  stop)
    timeout "$(limit 60)" wineserver -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 create|stop <prefix> <loader> <win32|win64>" >&2
    exit 2
    ;;
esac
