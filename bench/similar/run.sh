#!/bin/sh
# The similarity search: the quality of its three levels on a labelled set made from Debian's
# wallpapers and artwork (the table of level by transform), the time of hashing camera-sized
# pictures against a full decode by djpeg on the same cores (target 0.15 x) and against djpeg's
# grey decode at 1/8 (the floor of a scaled decode of a sequential file, whose every Huffman code
# is still read), the same for progressive copies, of a rescan against the first scan (0.05 x),
# of grouping 1,000,000 hashes (2 s), and the memory per picture (200 bytes beyond its path).
# MORVALEN_BENCH_BUILD, MORVALEN_BENCH_SIMILAR, SIMILAR_PICTURES and RUNS choose the build folder,
# the folder the pictures are kept in (the set is made again whenever its generator changed), the
# number of camera-sized pictures (600; the issue's figure is 20,000) and the number of runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
work=${MORVALEN_BENCH_SIMILAR:-/var/tmp/morvalen-bench-similar}
pictures=${SIMILAR_PICTURES:-600}
runs=${RUNS:-3}

if ! command -v convert >/dev/null || ! command -v exiftool >/dev/null ||
  ! command -v jpegtran >/dev/null || ! command -v djpeg >/dev/null ||
  [ ! -d /usr/share/backgrounds/gnome ]; then
  "$repo/scripts/install-deps" --bench
fi
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target similar_bench -j4 >/dev/null
bench=$build/bench/similar_bench

mkdir -p "$work"
stamp=$(sha1sum "$here/make_set.py" | cut -c1-12)
if [ "$(cat "$work/set/made-by" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$work/set"
  python3 "$here/make_set.py" "$work/set"
  echo "$stamp" >"$work/set/made-by"
fi
"$bench" quality "$work/set/labels.tsv"
echo
python3 "$here/speed.py" "$bench" "$work" "$pictures" "$runs"
echo
"$bench" group 1000000 "$runs"
