#!/bin/bash
# Size reduction of generated JPEG files (each with a 20 KiB APP1 segment and 1 KiB of trailing
# data), all three operations, side by side with jhead -purejpg on identical copies: COUNT small
# photos, then six files of 50 to 200 MB.
#
# Each variant runs on a fresh copy of the same files, RUNS times; the table shows the median.
# The "flush off" rows run the same program under eatmydata, which turns fsync into a no-op: the
# difference to the row above is the time spent waiting for the disk.
#
# MORVALEN_BENCH_BUILD, MORVALEN_BENCH_WORK, COUNT, RUNS and LARGE_RUNS choose the build folder,
# the folder the files are made in (keep it on a real disk, not tmpfs), the number of small files
# and of runs. The crash check's long version is crash.sh beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${MORVALEN_BENCH_BUILD:-/tmp/morvalen-bench-build}
work=${MORVALEN_BENCH_WORK:-/var/tmp/morvalen-bench-reduce}
count=${COUNT:-2000}
runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-3}

missing=()
command -v jhead >/dev/null || missing+=(jhead)
command -v eatmydata >/dev/null || missing+=(eatmydata)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null 2>&1 && apt-get install -y "${missing[@]}" >/dev/null 2>&1; }
fi

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target reduce_bench -j4 >/dev/null
bench=$build/bench/reduce_bench

rm -rf "$work"
mkdir -p "$work"
"$bench" generate "$work/original" "$count"
small=$((count / 10))
"$bench" generate "$work/original-small" "$small"
"$bench" generate-large "$work/original-large"

# run NAME SOURCE COMMAND...: times COMMAND on a fresh copy of SOURCE ("{}" stands for the copy),
# printing "seconds peak-KiB bytes-after".
run() {
  local source=$1
  shift
  local copy=$work/copy
  rm -rf "$copy"
  cp -r "$source" "$copy"
  sync
  local args=("${@//\{\}/$copy}")
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/rss" "${args[@]}" >/dev/null
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(cat "$work/rss") $(du -sb --apparent-size "$copy" | cut -f1)"
}

# median NAME SOURCE COMMAND...: RUNS runs, the median of each figure.
median() {
  local name=$1
  shift
  local i
  for ((i = 0; i < runs; i++)); do run "$@"; done | sort -n | sed -n "$(((runs + 1) / 2))p" |
    { read -r seconds rss bytes; printf '%s %s %s %s\n' "$name" "$seconds" "$rss" "$bytes"; }
}

# interleaved NAME-A SCRIPT-A NAME-B SCRIPT-B SOURCE: LARGE_RUNS runs of each shell script ("$0"
# is the copy), taken in turn so that both see the same state of the disk; the median of each.
interleaved() {
  local i name
  for ((i = 0; i < large_runs; i++)); do
    echo "$1 $(run "$5" sh -c "$2" {})"
    echo "$3 $(run "$5" sh -c "$4" {})"
  done >"$work/interleaved"
  for name in "$1" "$3"; do
    awk -v n="$name" '$1 == n' "$work/interleaved" | sort -k2n | sed -n "$(((large_runs + 1) / 2))p"
  done
}

results=$work/results
{
  median morvalen "$work/original" "$bench" reduce {} "$work/ZSpeicher.mrv"
  median morvalen-flush-off "$work/original" eatmydata "$bench" reduce {} "$work/ZSpeicher.mrv"
  median jhead "$work/original" sh -c 'jhead -purejpg "$0"/*.jpg' {}
  median jhead-flush-off "$work/original" eatmydata sh -c 'jhead -purejpg "$0"/*.jpg' {}
  median "morvalen-$small-files" "$work/original-small" "$bench" reduce {} "$work/ZSpeicher.mrv"
  interleaved morvalen-large "'$bench' reduce \"\$0\" '$work/ZSpeicher.mrv'" \
    jhead-large 'jhead -purejpg "$0"/*.jpg' "$work/original-large"
} >"$results"

original_bytes=$(du -sb --apparent-size "$work/original" | cut -f1)
echo "$count files, $original_bytes bytes before; median of $runs runs"
printf '%-24s %9s %9s %11s %13s\n' variant seconds ms/file "peak KiB" "bytes after"
while read -r name seconds rss bytes; do
  files=$count
  [[ $name == *-$small-files ]] && files=$small
  [[ $name == *-large ]] && files=6
  printf '%-24s %9.3f %9.3f %11s %13s\n' "$name" "$seconds" "$(awk -v s="$seconds" -v n="$files" 'BEGIN { print 1000 * s / n }')" \
    "$rss" "$bytes"
done <"$results"

figure() { awk -v n="$1" '$1 == n { print $2 }' "$results"; }
ours=$(figure morvalen)
ours_nosync=$(figure morvalen-flush-off)
theirs=$(figure jhead)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "morvalen / jhead, $count photos: $(ratio "$ours" "$theirs") (target at most 1.2; jhead does" \
  "not flush), with fsync off for morvalen only: $(ratio "$ours_nosync" "$theirs")"
echo "morvalen / jhead, six files of 50-200 MB: $(ratio "$(figure morvalen-large)" \
  "$(figure jhead-large)") (target at most 1.0); morvalen's peak memory" \
  "$(awk '$1 == "morvalen-large" { print $3 }' "$results") KiB (target under 65536)"
printf 'morvalen split: writing and renaming %.3f s, waiting for fsync %.3f s\n' "$ours_nosync" \
  "$(awk -v a="$ours" -v b="$ours_nosync" 'BEGIN { print a - b }')"
