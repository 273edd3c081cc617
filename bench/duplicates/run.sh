#!/bin/sh
# Duplicate search through the engine side by side with jdupes, fdupes, rdfind and rmlint on the
# generated trees, every ratio against jdupes -rQ unless said otherwise: photos (target 0.3 x; on
# a cold cache 0.7 x; also on two processors), near-copies (target 0.4 x), small files at 10,000
# and 100,000 (the ratio at 100,000 no worse than at 10,000; on two processors 0.6 x and 1.1 x
# walking the tree and one lstat, one open and one read of each file), a million small files
# (peak memory 0.8 x, and the time per file no more than 1.2 x that at 10,000) and four equal
# files of 2 GiB (0.5 x rmlint -a paranoid and 1.5 x reading them once on 8 threads).
# MORVALEN_BENCH_BUILD, MORVALEN_BENCH_TREES and RUNS choose the build folder, the folder the
# trees are kept in (made again whenever their generator changed) and the number of runs;
# MORVALEN_BENCH_TMP the folder the 8 GiB of large files and the 8 GiB of the million small files
# are kept in (default /var/tmp). The cold
# cache line needs root, to drop the page cache before each run; without it, it is left out.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
trees=${MORVALEN_BENCH_TREES:-/var/tmp/morvalen-bench-duplicates}
runs=${RUNS:-5}

if ! command -v jdupes >/dev/null || ! command -v fdupes >/dev/null ||
  ! command -v rdfind >/dev/null || ! command -v rmlint >/dev/null || [ ! -x /usr/bin/time ]; then
  "$repo/scripts/install-deps" --bench
fi
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target duplicate_bench -j4 >/dev/null

"$here/trees.sh" "$trees"
large=${MORVALEN_BENCH_TMP:-/var/tmp}/morvalen-bench-duplicates-large
"$here/large_tree.sh" "$large"
million=${MORVALEN_BENCH_TMP:-/var/tmp}/morvalen-bench-duplicates-million
"$here/million_tree.sh" "$million"
bench=$build/bench/duplicate_bench
python3 "$here/compare.py" "$bench" "$trees/photos" "$runs" 0.3
echo
python3 "$here/compare.py" "$bench" "$trees/nearcopies" "$runs" 0.4
echo
# The ratio at 10,000 small files is the bound for 100,000: the search must grow no faster than
# jdupes does. Each tool takes a tenth of a second or less there, so the bound is the median of
# three times as many rounds, to hold still.
small=$(python3 "$here/compare.py" "$bench" "$trees/small-10000" "$((runs * 3))" --per-file)
echo "$small"
echo
bound=$(echo "$small" | awk -F'\t' '$1 == "RESULT" && $3 ~ /^time, / { print $6 }')
python3 "$here/compare.py" "$bench" "$trees/small-100000" "$runs" "$bound" --per-file
echo
# A million files: the memory against jdupes -rQ on the same tree, and the time per file against
# that at 10,000. Reading the floors would take longer than the rest, so they are left out.
many=$(python3 "$here/compare.py" "$bench" "$million/small-1000000" 3 --peers "jdupes -rQ" \
  --memory-target 0.8 --per-file --no-floors)
echo "$many"
per_file() { echo "$1" | awk -F'\t' '$1 == "RESULT" && $3 == "time per file" { print $4 + 0 }'; }
python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from summary import result
many, few = float(sys.argv[2]), float(sys.argv[3])
result("duplicates small-1000000", "time per file", f"{many:.2f} us",
       f"at 10,000 files {few:.2f} us", many / few, 1.2)' \
  "$here/.." "$(per_file "$many")" "$(per_file "$small")"
echo
# The lines of the issue's second table: each set against the peer that does best there.
python3 "$here/compare.py" "$bench" "$trees/small-100000" "$runs" 0.6 --peers "jdupes -rQ" \
  --cpus 0,1 --stat-floor-target 1.1 --job "small-100000, two cores"
echo
python3 "$here/compare.py" "$bench" "$trees/photos" "$runs" --peers "jdupes -rQ" --cpus 0,1 \
  --job "photos, two cores"
echo
if [ "$(id -u)" -eq 0 ]; then
  python3 "$here/compare.py" "$bench" "$trees/photos" 3 0.7 --peers "jdupes -rQ" --cold \
    --job "photos, cold cache"
  echo
else
  echo "photos, cold cache: left out, dropping the page cache needs root"
fi
python3 "$here/compare.py" "$bench" "$large/equal-2g" 3 0.5 \
  --peers "rmlint -a paranoid,jdupes -rQ" --against "rmlint -a paranoid" --floor-target 1.5 \
  --job "4 equal files of 2 GiB"
