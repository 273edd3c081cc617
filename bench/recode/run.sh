#!/bin/sh
# The lossless re-encode (morvalen-cli strip --optimize) beside jpegoptim on camera-like photos
# and on the JPEG files of the installed Debian packages: bytes, changed pixels, time on all
# cores and on two. MORVALEN_BENCH_BUILD, MORVALEN_BENCH_WORK, COUNT and RUNS choose the build
# folder, the folder the sets and copies are made in (keep it on a real disk), the number of
# camera-like photos and of timed runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
work=${MORVALEN_BENCH_WORK:-/var/tmp/morvalen-bench-recode}
count=${COUNT:-45}
runs=${RUNS:-3}

"$repo/scripts/install-deps" --bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target morvalen-cli -j4 >/dev/null

"$here/sets.sh" "$work/sets" "$count"
python3 "$here/compare.py" "$build/bin/morvalen-cli" "$work/sets" "$work/copies" "$runs"
