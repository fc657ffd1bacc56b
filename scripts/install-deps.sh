#!/usr/bin/env bash
# Installs the packages the build, the tests and the Windows launcher need on a
# Debian 12 machine. Runs as root; installs only what is missing. Where the host
# cannot run 32-bit programs (so neither can Wine's 32-bit loader), or where
# KQ_WINE_ARCH=win64 asks for it, it adds the x86-64 MinGW-w64 compiler: the
# Wine tests and the demo then run the x86-64 build under 64-bit Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep "install ok installed" >/dev/null; }
updated=no
# Installs the packages named that are missing.
install() {
  local need=() pkg
  for pkg in "$@"; do
    have "$pkg" || need+=("$pkg")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  dpkg --print-foreign-architectures | grep -x i386 >/dev/null || dpkg --add-architecture i386
  if [ $updated = no ]; then
    apt-get update -qq
    updated=yes
  fi
  # Wine comes with its recommended libraries (as tested); the rest without.
  local wine=() rest=()
  for pkg in "${need[@]}"; do
    case "$pkg" in wine | wine64 | wine32:i386) wine+=("$pkg") ;; *) rest+=("$pkg") ;; esac
  done
  export DEBIAN_FRONTEND=noninteractive
  [ ${#rest[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${rest[@]}"
  [ ${#wine[@]} -eq 0 ] || apt-get install -y -qq "${wine[@]}"
}

# liblzma-dev: the LZMA2 encoder; linux-source: XZ Embedded, the LZMA2 decoder the
# build takes out of it; nsis: bench/installers.sh compares with makensis.
install build-essential cmake ninja-build libgtest-dev clang \
  libfuzzer-14-dev libclang-rt-14-dev g++-mingw-w64-i686 \
  jlha-utils lhasa p7zip-full bc time xz-utils osslsigncode openssl icoutils pkgconf file nettle-dev \
  liblzma-dev linux-source nsis \
  xvfb xdotool imagemagick optipng \
  wine wine64 wine32:i386

wine_arch=${KQ_WINE_ARCH:-auto}
if [ "$wine_arch" = auto ]; then
  wine_arch=$(bash "$root/cmake/wine-arch.sh")
  wine_arch=${wine_arch%%$'\n'*}  # its first line
fi
[ "$wine_arch" = win64 ] && install g++-mingw-w64-x86-64
exit 0
