#!/usr/bin/env bash
# Builds the benchmark in Release and runs it: prints one table of our codecs
# against lha, lhasa and 7-Zip on a corpus of about 20 MB, then one table of
# packing: `kqpack a` at levels 1, 5 and 9 on one thread and on every core
# against jlha, with gzip -9 and xz -9 as context for size, by processor time
# and wall clock, in the same run; last the peak resident memory of packing a
# sparse 1 GB file.
# Usage: bench/run.sh [corpus-megabytes]   (KQ_BENCH_PACKING_ONLY=1: the packing table only)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKQ_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target codec_bench kqpack >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "${KQ_BENCH_PACKING_ONLY:-}" = 1 ] || build-bench/bench/codec_bench "$work/codecs" "${1:-20}"

build-bench/bench/codec_bench "$work" "${1:-20}" --corpus-only
kqpack=build-bench/tools/kqpack/kqpack
corpus="$work/corpus.bin"
original=$(stat -c %s "$corpus")
threads=$(nproc)

# Runs a command three times; prints the best wall and processor seconds.
timed() {
  local best_wall=999999 best_cpu=999999
  for _ in 1 2 3; do
    /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null 2>&1
    read -r wall user sys <"$work/time"
    local cpu
    cpu=$(echo "$user + $sys" | bc -l)
    best_wall=$(echo "if ($wall < $best_wall) $wall else $best_wall" | bc -l)
    best_cpu=$(echo "if ($cpu < $best_cpu) $cpu else $best_cpu" | bc -l)
  done
  echo "$best_wall $best_cpu"
}

rows=()
row() {  # tool, output file, command...
  local tool=$1 out=$2
  shift 2
  rm -f "$out"
  read -r wall cpu <<<"$(timed "$@")"
  rows+=("$tool|$(stat -c %s "$out")|$wall|$cpu")
}

for method in LH5 LZH; do
  for level in 1 5 9; do
    for t in $(printf '%s\n' 1 "$threads" | sort -un); do
      row "kqpack a -m $method -$level --threads $t" "$work/k.kqa" \
        "$kqpack" a -q -m "$method" "-$level" --threads "$t" "$work/k.kqa" "$corpus"
    done
  done
done
if command -v jlha >/dev/null; then
  row "jlha ao5" "$work/j.lzh" sh -c "cd '$work' && rm -f j.lzh && jlha aoq5 j.lzh corpus.bin"
fi
row "gzip -9" "$work/g.gz" sh -c "gzip -9 -c '$corpus' > '$work/g.gz'"
if command -v xz >/dev/null; then
  row "xz -9" "$work/x.xz" sh -c "xz -9 -T1 -c '$corpus' > '$work/x.xz'"
fi

jlha_cpu="" jlha_wall=""
for r in "${rows[@]}"; do
  IFS='|' read -r tool size wall cpu <<<"$r"
  if [[ $tool == jlha* ]]; then jlha_wall=$wall jlha_cpu=$cpu; fi
done
echo
echo "packing $original bytes (one file); x jlha: speed over jlha's"
printf "%-36s %10s %8s %8s %8s %9s %9s %10s\n" tool size size% "wall s" "cpu s" "MB/s cpu" "x jlha cpu" "x jlha wall"
for r in "${rows[@]}"; do
  IFS='|' read -r tool size wall cpu <<<"$r"
  pct=$(echo "100 * $size / $original" | bc -l)
  mbs=$(echo "$original / 1000000 / $cpu" | bc -l)
  xc=-; xw=-
  if [[ -n $jlha_cpu ]]; then
    xc=$(printf "%.2fx" "$(echo "$jlha_cpu / $cpu" | bc -l)")
    xw=$(printf "%.2fx" "$(echo "$jlha_wall / $wall" | bc -l)")
  fi
  printf "%-36s %10s %7.2f%% %8.2f %8.2f %9.1f %9s %10s\n" "$tool" "$size" "$pct" "$wall" "$cpu" "$mbs" "$xc" "$xw"
done

# Memory follows the pieces in flight, not the input: a sparse file of 1 GB
# (zeros, so it costs no disk and packs quickly).
big="$work/big.bin"
truncate -s 1000000000 "$big"
echo
echo "peak resident memory packing a sparse 1,000,000,000-byte file ($threads threads)"
for method in LH5 LZH; do
  /usr/bin/time -o "$work/time" -f "%M %e" "$kqpack" a -q -m "$method" --threads "$threads" \
    "$work/big.kqa" "$big" >/dev/null 2>&1
  read -r rss wall <"$work/time"
  printf "kqpack a -m %-4s %8.1f MB  %7.2f s wall  archive %s bytes\n" "$method" \
    "$(echo "$rss / 1024" | bc -l)" "$wall" "$(stat -c %s "$work/big.kqa")"
  rm -f "$work/big.kqa"
done
