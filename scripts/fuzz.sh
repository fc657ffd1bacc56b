#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time on its corpus.
# A crash, a leak, an out-of-memory or an input slower than 1 s fails the run.
# Usage: scripts/fuzz.sh [seconds per harness] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKQ_FUZZ=ON -DKQ_BUILD_TESTS=OFF -DKQ_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"

# Seeds come from the fixtures the seed maker writes, plus what earlier runs kept.
work=build-fuzz/corpus
mkdir -p "$work"
build-fuzz/fuzz/make_fuzz_seeds "$work"

status=0
for harness in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$harness")
  mkdir -p "$work/$name" build-fuzz/artifacts
  [ -d "fuzz/regressions/$name" ] && cp -n fuzz/regressions/"$name"/* "$work/$name"/ 2>/dev/null || true
  echo "== $name ($seconds s)"
  if ! "$harness" "$work/$name" -dict=fuzz/kq.dict -max_total_time="$seconds" -timeout=1 \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix=build-fuzz/artifacts/"$name"- "$@" 2>build-fuzz/"$name".log; then
    echo "$name FAILED; see build-fuzz/$name.log and build-fuzz/artifacts/" >&2
    tail -40 build-fuzz/"$name".log >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" build-fuzz/"$name".log || true
done
exit $status
