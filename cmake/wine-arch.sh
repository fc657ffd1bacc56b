#!/usr/bin/env bash
# Finds out which Wine runs the Windows programs on this host.
#   wine-arch.sh [auto|win32|win64]
# Prints two lines: the build to run (win32, win64 or none) and the Wine
# loader to run it with (empty for none). "auto" asks Wine's 32-bit loader for
# its version: it answers only where the host runs 32-bit programs; otherwise
# the 64-bit loader runs the x86-64 build of the same programs. win32 and win64
# take that path without asking. KQ_WINE32_LOADER and KQ_WINE64_LOADER name
# other loaders than Debian's.
set -uo pipefail
choice=${1:-auto}

first_of() {
  local candidate
  for candidate in "$@"; do
    [ -n "$candidate" ] && [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
}
loader32=${KQ_WINE32_LOADER:-$(first_of /usr/lib/wine/wine "$(command -v wine 2>/dev/null)")}
loader64=${KQ_WINE64_LOADER:-$(first_of /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)")}

answers() {
  [ -n "$1" ] && [ -x "$1" ] &&
    WINEDEBUG=-all timeout 60 "$1" --version </dev/null >/dev/null 2>&1
}

case $choice in
  win32) printf 'win32\n%s\n' "$loader32" ;;
  win64) printf 'win64\n%s\n' "$loader64" ;;
  auto)
    if answers "$loader32"; then
      printf 'win32\n%s\n' "$loader32"
    elif answers "$loader64"; then
      printf 'win64\n%s\n' "$loader64"
    else
      printf 'none\n\n'
    fi
    ;;
  *)
    echo "usage: $0 [auto|win32|win64]" >&2
    exit 2
    ;;
esac
