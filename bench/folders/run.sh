#!/bin/sh
# Empty-folder removal through the engine side by side with find -delete on copies of one tree.
# MORVALEN_BENCH_BUILD, MORVALEN_BENCH_TREE and RUNS choose the build folder, the tree's place
# and the number of runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
tree=${MORVALEN_BENCH_TREE:-/var/tmp/morvalen-bench-folders}
runs=${RUNS:-5}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target empty_folders_bench -j4 >/dev/null

# The tree is made again whenever its generator changed.
stamp=$(md5sum "$here/make_tree.py" | cut -d' ' -f1)
if [ ! -d "$tree" ] || [ "$(cat "$tree.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$tree"
  python3 "$here/make_tree.py" "$tree" >/dev/null
  echo "$stamp" >"$tree.stamp"
fi
python3 "$here/compare.py" "$build/bench/empty_folders_bench" "$tree" "$runs"
