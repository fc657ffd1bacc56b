#!/usr/bin/env bash
# Line coverage of the reader and the decoders (archive/ and codecs/), from the
# test suite plus a replay of the fuzz corpora, with clang's source-based
# coverage. Run scripts/fuzz.sh first to have corpora worth replaying.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-cov
CXX=clang++ cmake -S . -B $out -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKQ_FUZZ=ON -DKQ_COVERAGE=ON \
  -DKQ_BUILD_TESTS=ON >/dev/null
cmake --build $out -j"$(nproc)"
rm -rf $out/profiles && mkdir -p $out/profiles
export LLVM_PROFILE_FILE=$PWD/$out/profiles/%p-%m.profraw
ctest --test-dir $out -j"$(nproc)" --output-on-failure -E 'Wine|wine' >/dev/null || true
for harness in $out/fuzz/fuzz_*; do
  name=$(basename "$harness")
  [ -d build-fuzz/corpus/$name ] && "$harness" -runs=0 build-fuzz/corpus/$name >/dev/null 2>&1 || true
done
llvm-profdata-14 merge -sparse $out/profiles/*.profraw -o $out/merged.profdata
objects=()
for bin in $(find $out -type f -executable \( -name '*_tests' -o -name 'fuzz_*' \)); do
  objects+=(-object "$bin")
done
llvm-cov-14 report "${objects[@]:1}" -instr-profile=$out/merged.profdata \
  "$PWD/archive" "$PWD/codecs" | tee $out/coverage.txt
