#!/bin/sh
# Deleting 1,000 marked duplicates through the duplicate result page against `gio trash` on the
# same number of files, both into one temporary trash; and a result list of 100,000 lines.
# MORVALEN_BENCH_BUILD chooses the build folder, RUNS the number of timed runs (median reported),
# MORVALEN_BENCH_TMP the work folder's place.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
runs=${RUNS:-5}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target trash_bench -j4 >/dev/null

work=$(mktemp -d "${MORVALEN_BENCH_TMP:-/tmp}/morvalen-bench-trash-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime "$build/bench/trash_bench" "$work" "$runs"
