#!/usr/bin/env bash
# Installs the packages the build, the tests and the Windows launcher need on a
# Debian 12 machine. Runs as root; installs only what is missing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in build-essential cmake ninja-build libgtest-dev clang \
           libfuzzer-14-dev libclang-rt-14-dev g++-mingw-w64-i686 \
           jlha-utils lhasa p7zip-full bc time xz-utils osslsigncode openssl xvfb wine wine32:i386; do
  have "$pkg" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]} (run this script as root to install them)" >&2
  exit 1
fi
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
# Wine comes with its recommended libraries (as tested); the rest without.
wine=() rest=()
for pkg in "${need[@]}"; do
  case "$pkg" in wine|wine32:i386) wine+=("$pkg") ;; *) rest+=("$pkg") ;; esac
done
export DEBIAN_FRONTEND=noninteractive
[ ${#rest[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${rest[@]}"
[ ${#wine[@]} -eq 0 ] || apt-get install -y -qq "${wine[@]}"
