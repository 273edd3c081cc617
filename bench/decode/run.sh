#!/bin/sh
# The thorough check (morvalen-cli check --decode) on generated pictures: the damage classes
# against djpeg on 356 pictures damaged four ways, the time against jpeginfo -c over COUNT
# camera-sized pictures on all cores and on two (and on two without the CMYK pictures, which
# jpeginfo refuses unread), beside the floor of the library (djpeg -scale 1/8 on each file on the
# same cores), its peak memory, and the preview of a 24-megapixel picture. Needs djpeg, rdjpgcom
# (libjpeg-turbo-progs), jpeginfo, taskset, xargs and /usr/bin/time (scripts/install-deps --bench).
# MORVALEN_BENCH_BUILD chooses the build folder, RUNS the number of timed runs (median reported),
# COUNT, WIDTH and HEIGHT the camera set (2000 of 4000 x 3000), MORVALEN_BENCH_TMP the folder the
# pictures are made in (removed afterwards), MORVALEN_BENCH_TWO_CORES the two cores (0,1).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
runs=${RUNS:-3}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target decode_bench morvalen-cli -j4 >/dev/null

work=$(mktemp -d "${MORVALEN_BENCH_TMP:-/tmp}/morvalen-bench-decode-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
bin=$build/bench
cli=$build/bin/morvalen-cli

mkdir "$work/sound" "$work/camera" "$work/large"
"$bin/decode_bench" generate "$work/sound" 356 1600 1200
python3 "$here/compare.py" classes "$cli" "$work/sound" "$work/damaged"
rm -rf "$work/sound" "$work/damaged"
echo

"$bin/decode_bench" generate "$work/camera" "${COUNT:-2000}" "${WIDTH:-4000}" "${HEIGHT:-3000}"
python3 "$here/compare.py" time "$cli" "$work/camera" "$runs"
rm -rf "$work/camera"
echo

"$bin/decode_bench" generate "$work/large" 1 6000 4000
"$bin/decode_bench" preview "$work/large/pic00000.jpg" 11
