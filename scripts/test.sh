#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the whole test suite:
# the normal build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer. KQ_WINE_ARCH=auto|win32|win64 in the environment
# overrides which Windows build the Wine tests run (see cmake/Win32Build.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_WERROR=ON \
  ${KQ_WINE_ARCH:+-DKQ_WINE_ARCH=$KQ_WINE_ARCH}
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_WERROR=ON -DKQ_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Hostile input: every fuzz harness for a bounded time on its corpus.
bash scripts/fuzz.sh 20
