#!/usr/bin/env bash
# Checks which build and loader wine-arch.sh picks, with fake Wine loaders that
# answer --version, fail as a 32-bit program does on a host that cannot run
# one ("Exec format error", exit code 126), or are missing.
#   wine-arch-test.sh <path of wine-arch.sh>
set -euo pipefail
detect=$1
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT

printf '#!/bin/sh\necho wine-8.0\n' >"$fakes/runs"
printf '#!/bin/sh\necho "cannot execute binary file: Exec format error" >&2\nexit 126\n' \
  >"$fakes/refused"
chmod +x "$fakes/runs" "$fakes/refused"

failures=0
# <32-bit loader> <64-bit loader> <choice> <expected build> <expected loader>
check() {
  local got expected
  got=$(KQ_WINE32_LOADER=$fakes/$1 KQ_WINE64_LOADER=$fakes/$2 bash "$detect" "$3" | paste -sd ' ')
  expected="$4 ${5:+$fakes/$5}"
  if [ "$got" != "$expected" ]; then
    echo "FAIL: 32-bit $1, 64-bit $2, $3: got \"$got\", expected \"$expected\""
    failures=$((failures + 1))
  fi
}
check runs runs auto win32 runs
check refused runs auto win64 runs
check missing runs auto win64 runs
check refused refused auto none ""
check missing missing auto none ""
check runs refused auto win32 runs
# The override takes its path without asking.
check runs runs win64 win64 runs
check refused runs win32 win32 refused

if KQ_WINE32_LOADER=$fakes/runs bash "$detect" win16 >/dev/null 2>&1; then
  echo "FAIL: an unknown choice was accepted"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "detection picks the expected path in every case"
exit "$failures"
