#!/bin/bash
# The long crash check of the reduction run: FILES pictures (2000) reduced and killed with SIGKILL
# at random moments, KILLS times (300); after each kill every picture must be whole old or whole
# new and the folder hold nothing else. Then the same making copies: the target folder may hold
# only whole reduced copies (see tests/reduce/CrashCheck.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
work=${MORVALEN_BENCH_WORK:-/var/tmp/morvalen-bench-crash}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target reduce_crash_bench -j4 >/dev/null
rm -rf "$work"
mkdir -p "$work"
for check in check check-copies; do
  "$build/bench/reduce_crash_bench" "$check" "$work" "${KILLS:-300}" "${FILES:-2000}"
done
rm -rf "$work"
