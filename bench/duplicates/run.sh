#!/bin/sh
# Duplicate search through the engine side by side with jdupes, fdupes and rdfind on the
# generated trees: photos (target 0.7 x jdupes -r), near-copies (target 0.6 x) and small files
# at 10,000 and 100,000 (the ratio at 100,000 no worse than at 10,000).
# MORVALEN_BENCH_BUILD, MORVALEN_BENCH_TREES and RUNS choose the build folder, the folder the
# trees are kept in (made again whenever their generator changed) and the number of runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
trees=${MORVALEN_BENCH_TREES:-/var/tmp/morvalen-bench-duplicates}
runs=${RUNS:-5}

if ! command -v jdupes >/dev/null || ! command -v fdupes >/dev/null ||
  ! command -v rdfind >/dev/null || [ ! -x /usr/bin/time ]; then
  "$repo/scripts/install-deps" --bench
fi
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target duplicate_bench -j4 >/dev/null

"$here/trees.sh" "$trees"
bench=$build/bench/duplicate_bench
python3 "$here/compare.py" "$bench" "$trees/photos" "$runs" 0.7
echo
python3 "$here/compare.py" "$bench" "$trees/nearcopies" "$runs" 0.6
echo
# The ratio at 10,000 small files is the bound for 100,000: the search must grow no faster than
# jdupes does. Each tool takes a tenth of a second or less there, so the bound is the median of
# three times as many rounds, to hold still.
small=$(python3 "$here/compare.py" "$bench" "$trees/small-10000" "$((runs * 3))")
echo "$small"
echo
bound=$(echo "$small" | awk -F'\t' '$1 == "RESULT" && $3 ~ /^time/ { print $6 }')
python3 "$here/compare.py" "$bench" "$trees/small-100000" "$runs" "$bound"
