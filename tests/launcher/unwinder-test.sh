#!/usr/bin/env bash
# Runs the unwinder test program under Wine: every case must pass, and a
# throw with no handler must end through the terminate handler (exit code 3).
#   unwinder-test.sh <prefix> <loader> <unwinder_tests.exe>
set -uo pipefail
export WINEPREFIX=$1
loader=$2
program=$3
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
limit=$((280 * ${KQ_WINE_TIMEOUT_SCALE:-1}))

output=$(timeout "$limit" "$loader" "$program" </dev/null 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "unwinder_tests.exe ended with exit code $status" >&2
  exit 1
fi

output=$(timeout "$limit" "$loader" "$program" uncaught </dev/null 2>&1)
status=$?
output=${output//$'\r'/}
printf '%s\n' "$output"
if [ "$status" -ne 3 ] || [ "$output" != terminated ]; then
  echo "an uncaught exception ended with exit code $status, not through the terminate handler" >&2
  exit 1
fi
