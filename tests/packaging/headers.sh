#!/usr/bin/env bash
# Each installed header compiles on its own with only the installed include
# folder on the path: headers.sh <prefix> <c++ compiler>
set -euo pipefail
stage=$1
cxx=$2
include=$stage/include/kqinstall
headers=$(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
[ -n "$headers" ] || { echo "no headers installed in $include" >&2; exit 1; }
status=0
for header in $headers; do
  if ! echo "#include \"$header\"" |
    "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$include" -x c++ -; then
    echo "FAIL $header does not compile on its own" >&2
    status=1
  fi
done
echo "$(wc -w <<<"$headers") headers checked"
exit $status
