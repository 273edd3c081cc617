#!/bin/bash
# Size reduction of generated JPEG files (each with a 20 KiB APP1 segment and 1 KiB of trailing
# data), all three operations, side by side with jhead -purejpg on identical copies: COUNT small
# photos, then six files of 50 to 200 MB; morvalen-cli strip beside the engine on the photos, and
# the engine making reduced copies of them (into a folder beside the originals, so "bytes after"
# counts both).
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
build=${MORVALEN_BENCH_BUILD:-$repo/build/bench}
work=${MORVALEN_BENCH_WORK:-/var/tmp/morvalen-bench-reduce}
count=${COUNT:-2000}
runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-3}

"$repo/scripts/install-deps" --bench

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_BENCH=ON -DMORVALEN_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target reduce_bench morvalen-cli -j4 >/dev/null
bench=$build/bench/reduce_bench
cli=$build/bin/morvalen-cli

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

# interleaved COUNT SOURCE NAME SCRIPT [NAME SCRIPT]...: COUNT rounds, each running every shell
# SCRIPT once on a fresh copy of SOURCE ("$0" is the copy), in turn, so that all see the same
# state of the disk; each round begins one further along, so that no variant always follows
# the same other. Prints the median of each figure for every NAME.
interleaved() {
  local count=$1 source=$2
  shift 2
  local pairs=("$@") i k j
  local variants=$((${#pairs[@]} / 2))
  for ((i = 0; i < count; i++)); do
    for ((k = 0; k < variants; k++)); do
      j=$((((i + k) % variants) * 2))
      echo "${pairs[j]} $(run "$source" sh -c "${pairs[j + 1]}" {})"
    done
  done >"$work/interleaved"
  for ((j = 0; j < ${#pairs[@]}; j += 2)); do
    awk -v n="${pairs[j]}" '$1 == n' "$work/interleaved" | sort -k2n | sed -n "$(((count + 1) / 2))p"
  done
}

ours="'$bench' reduce \"\$0\" '$work/ZSpeicher.mrv'"
copies="'$bench' reduce-copies \"\$0\" \"\$0/copies\" '$work/ZSpeicher.mrv'"
theirs='jhead -purejpg "$0"/*.jpg'
command_line="'$cli' strip \"\$0\""
results=$work/results
{
  interleaved "$runs" "$work/original" morvalen "$ours" jhead "$theirs" \
    morvalen-flush-off "eatmydata $ours" jhead-flush-off "eatmydata $theirs" \
    morvalen-cli "$command_line" morvalen-copies "$copies"
  interleaved "$runs" "$work/original-small" "morvalen-$small-files" "$ours"
  interleaved "$large_runs" "$work/original-large" morvalen-large "$ours" jhead-large "$theirs" \
    morvalen-large-flush-off "eatmydata $ours"
} >"$results"

original_bytes=$(du -sb --apparent-size "$work/original" | cut -f1)
echo "$count files, $original_bytes bytes before; median of $runs interleaved runs ($large_runs for the large files)"
printf '%-24s %9s %9s %11s %13s\n' variant seconds ms/file "peak KiB" "bytes after"
while read -r name seconds rss bytes; do
  files=$count
  [[ $name == *-$small-files ]] && files=$small
  [[ $name == *-large* ]] && files=6
  printf '%-24s %9.3f %9.3f %11s %13s\n' "$name" "$seconds" "$(awk -v s="$seconds" -v n="$files" 'BEGIN { print 1000 * s / n }')" \
    "$rss" "$bytes"
done <"$results"

figure() { awk -v n="$1" '$1 == n { print $2 }' "$results"; }
ours=$(figure morvalen)
ours_nosync=$(figure morvalen-flush-off)
theirs=$(figure jhead)
theirs_nosync=$(figure jhead-flush-off)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "morvalen / jhead, $count photos: $(ratio "$ours" "$theirs") (target at most 1.2; jhead does" \
  "not flush); both with fsync off: $(ratio "$ours_nosync" "$theirs_nosync")"
echo "morvalen / jhead, six files of 50-200 MB: $(ratio "$(figure morvalen-large)" \
  "$(figure jhead-large)") (target at most 1.0); morvalen's peak memory" \
  "$(awk '$1 == "morvalen-large" { print $3 }' "$results") KiB (target under 65536); with" \
  "fsync off for morvalen only: $(ratio "$(figure morvalen-large-flush-off)" "$(figure jhead-large)")"
printf 'morvalen split: writing and renaming %.3f s, waiting for fsync %.3f s\n' "$ours_nosync" \
  "$(awk -v a="$ours" -v b="$ours_nosync" 'BEGIN { print a - b }')"

# The lines of bench/run's closing table (format there): job, measure, our seconds, the peer's
# name and seconds, the target.
summary() {
  printf 'RESULT\treduce %s\t%s\t%.3f s\t%s %.3f s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" \
    "$(ratio "$3" "$5")" "$6"
}
summary "$count photos" "in place, flushed, median of $runs" "$ours" "jhead -purejpg" "$theirs" \
  "<= 1.20"
summary "six files of 50-200 MB" "in place, flushed, median of $large_runs" "$(figure morvalen-large)" \
  "jhead -purejpg" "$(figure jhead-large)" "<= 1.00"
summary "$count photos" "morvalen-cli strip, median of $runs" "$(figure morvalen-cli)" \
  "the engine" "$ours" "-"
summary "$count photos" "reduced copies, flushed, median of $runs" "$(figure morvalen-copies)" \
  "in place" "$ours" "-"
printf 'RESULT\treduce six files of 50-200 MB\tpeak memory\t%s KiB\tlimit 65536 KiB\t%s\t<= 1.00\n' \
  "$(awk '$1 == "morvalen-large" { print $3 }' "$results")" \
  "$(ratio "$(awk '$1 == "morvalen-large" { print $3 }' "$results")" 65536)"
