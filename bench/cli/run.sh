#!/bin/sh
# morvalen-cli dupes -r side by side with the engine's own duplicate search and jdupes -r, on the
# duplicate benchmark's photo and near-copy trees (shared with bench/duplicates).
# MORVALEN_BENCH_BUILD, MORVALEN_BENCH_TREES and RUNS choose the build folder, the trees' folder
# and the number of runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
trees=${MORVALEN_BENCH_TREES:-/var/tmp/morvalen-bench-duplicates}
runs=${RUNS:-15}

command -v jdupes >/dev/null || "$repo/scripts/install-deps" --bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target duplicate_bench morvalen-cli -j4 >/dev/null

"$repo/bench/duplicates/trees.sh" "$trees"
for tree in photos nearcopies; do
  python3 "$here/compare.py" "$build/bench/duplicate_bench" "$build/bin/morvalen-cli" \
    "$trees/$tree" "$runs"
  echo
done
