#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the whole test suite:
# the normal build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer. KQ_WINE_ARCH=auto|win32|win64 in the environment
# overrides which Windows build the Wine tests run (see cmake/Win32Build.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
# An emulator registration left by an interrupted emulated run (see the end)
# would make the configure step take the slow 32-bit path for every Wine test.
if [ -w /proc/sys/fs/binfmt_misc/kq-qemu-i386 ]; then echo -1 >/proc/sys/fs/binfmt_misc/kq-qemu-i386; fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_WERROR=ON \
  ${KQ_WINE_ARCH:+-DKQ_WINE_ARCH=$KQ_WINE_ARCH}
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_WERROR=ON -DKQ_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Hostile input: every fuzz harness for a bounded time on its corpus.
bash scripts/fuzz.sh 20

# The 32-bit programs under 32-bit Wine where this kernel refuses 32-bit
# programs (emulated, slow) are not part of this run: the x86-64 build runs
# the same code. scripts/wine32-emulated.sh runs them on request.
