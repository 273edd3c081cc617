#!/bin/sh
# morvalen-cli dupes -r side by side with the engine's own duplicate search and jdupes -r, on the
# duplicate benchmark's tree. MORVALEN_BENCH_BUILD and MORVALEN_BENCH_TREE choose the build folder
# and the tree's place (shared with bench/duplicates).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-/tmp/morvalen-bench-build}
tree=${MORVALEN_BENCH_TREE:-/tmp/morvalen-bench-duplicates}
generator="$repo/bench/duplicates/make_tree.py"

command -v jdupes >/dev/null || "$repo/scripts/install-deps" --bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target duplicate_bench morvalen-cli -j4 >/dev/null

stamp=$(md5sum "$generator" | cut -d' ' -f1)
if [ ! -d "$tree" ] || [ "$(cat "$tree.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$tree"
  python3 "$generator" "$tree" >/dev/null
  echo "$stamp" >"$tree.stamp"
fi
python3 "$here/compare.py" "$build/bench/duplicate_bench" "$build/bin/morvalen-cli" "$tree"
