#!/usr/bin/env bash
# The Wine prefix of the end-to-end tests.
#   wine-prefix.sh create <prefix>  makes a fresh prefix, keeps its server
#                                   running and notes its temporary folder
#   wine-prefix.sh stop <prefix>    ends the prefix's server
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

case $action in
  create)
    if [ -d "$WINEPREFIX" ]; then
      timeout 60 wineserver -k >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
    fi
    # The first start sets the prefix up, which can take a while.
    timeout 540 wineboot -i </dev/null >/dev/null 2>&1
    timeout 60 wineserver -w
    # A persistent server, detached from this script's output, serves every test.
    wineserver -p </dev/null >/dev/null 2>&1
    temp=$(timeout 60 wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
    printf '%s\n%s\n' "$temp" "$(timeout 60 winepath -u "$temp" 2>/dev/null)" \
      >"$WINEPREFIX/kq-temp-folder"
    cat "$WINEPREFIX/kq-temp-folder"
    ;;
  stop)
    timeout 60 wineserver -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 create|stop <prefix>" >&2
    exit 2
    ;;
esac
