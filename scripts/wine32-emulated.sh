#!/usr/bin/env bash
# Runs the Wine cases of the shipped 32-bit launcher on a host whose kernel
# refuses 32-bit programs, where the normal test run takes the x86-64 twin
# instead. Not part of scripts/test.sh; run it when the 32-bit image itself is
# in question. For the time of the run, qemu's user-mode
# emulator is registered for 32-bit Linux programs (binfmt_misc, as root), so
# that Wine's 32-bit loader runs; the build directory is configured for the
# 32-bit programs and set back afterwards.
#   scripts/wine32-emulated.sh [--if-possible] [build-dir] [ctest name pattern]
# With --if-possible, a host where the emulator cannot be set up (not root,
# no binfmt_misc) is reported and skipped instead of failing.
# Slow: every Wine start takes about a minute under emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
if_possible=false
if [ "${1:-}" = --if-possible ]; then
  if_possible=true
  shift
fi
build=${1:-build}
cases=${2:-'WineLaunch|WineNoPayload|WineFailure'}
loader=/usr/lib/wine/wine
binfmt=/proc/sys/fs/binfmt_misc
entry=kq-qemu-i386

cannot() {
  if $if_possible; then
    echo "32-bit Wine under emulation skipped: $1"
    exit 0
  fi
  echo "$1" >&2
  exit 1
}

if "$loader" --version >/dev/null 2>&1; then
  echo "Wine runs 32-bit programs here: the normal test run covers these cases."
  exit 0
fi
[ -x "$loader" ] || cannot "no 32-bit Wine loader at $loader (Debian package wine32)"
[ "$(id -u)" = 0 ] || cannot "registering the emulator needs root"
if ! command -v qemu-i386-static >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q qemu-user-static >/dev/null ||
    cannot "qemu-user-static could not be installed"
fi
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || cannot "binfmt_misc cannot be mounted"
fi

unregister() {
  if [ -e "$binfmt/$entry" ]; then echo -1 >"$binfmt/$entry"; fi
}
reconfigured=false
previous_arch=auto
restore() {
  unregister
  if $reconfigured; then
    cmake -S . -B "$build" -DKQ_WINE_ARCH="${previous_arch:-auto}" -DKQ_WINE_TIMEOUT_SCALE=1 >/dev/null
  fi
}
trap restore EXIT
unregister
# A 32-bit ELF executable or shared object, run by the emulator, which stays
# open across the program's own exec calls.
{ printf '%s' ":$entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$(command -v qemu-i386-static):F" \
  >"$binfmt/register"; } 2>/dev/null || cannot "the emulator cannot be registered"
# Room below 4 GiB for the fixed addresses that Wine maps; and time.
export QEMU_RESERVED_VA=0xf7000000 KQ_WINE_TIMEOUT_SCALE=4
"$loader" --version || cannot "32-bit Wine does not start under the emulator"

[ -f "$build/CMakeCache.txt" ] || cannot "no build in $build: build the project first"
previous_arch=$(sed -n 's/^KQ_WINE_ARCH:[A-Z]*=//p' "$build/CMakeCache.txt")
reconfigured=true
cmake -S . -B "$build" -DKQ_WINE_ARCH=win32 -DKQ_WINE_TIMEOUT_SCALE="$KQ_WINE_TIMEOUT_SCALE" >/dev/null
cmake --build "$build" -j"$(nproc)"
# However slow the host, the run ends within the hour.
ctest --test-dir "$build" -R "$cases" --output-on-failure \
  --stop-time "$(date -u -d '+60 minutes' '+%H:%M:%S +0000')"
