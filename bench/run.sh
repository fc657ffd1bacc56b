#!/usr/bin/env bash
# Builds the benchmark in Release and runs it: prints one table of our codecs
# against lha, lhasa and 7-Zip on a corpus of about 20 MB.
# Usage: bench/run.sh [corpus-megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target codec_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/codec_bench "$work" "${1:-20}"
