#!/bin/sh
# The end-of-image test against the floor of one pread per file, the reads it makes on a file
# without a marker, and a copy-mode defect search through the real main window against the bare
# loop, all on one generated tree of 10,000 files (about 1 GiB, removed afterwards).
# MORVALEN_BENCH_BUILD chooses the build folder, RUNS the number of timed runs (median reported),
# MORVALEN_BENCH_TMP the folder the tree is made in.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
runs=${RUNS:-7}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target end_of_image_bench defect_run_bench -j4 >/dev/null

work=$(mktemp -d "${MORVALEN_BENCH_TMP:-/tmp}/morvalen-bench-defects-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
bin=$build/bench

"$bin/end_of_image_bench" generate "$work/tree"
echo
"$bin/end_of_image_bench" measure "$work/tree" "$runs"
"$bin/end_of_image_bench" reads "$work"
echo
mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime \
  "$bin/defect_run_bench" "$work/tree" "$runs"
