#!/bin/bash
# Builds the fuzz targets with clang (its own build folder, build/fuzz) and runs each of them for
# SECONDS seconds, 600 unless given, or only the targets named after it:
#
#   bench/fuzz/run.sh [SECONDS [TARGET...]]
#
# Each target starts from its seeds in tests/fuzz/seeds/<target>/ and from what earlier runs
# found, which is kept in build/fuzz/corpus/<target>/ (the seeds in the repository stay as they
# are). An input that breaks a target is saved in build/fuzz/crashes/ and ends the run with an
# error. Each target prints a summary line for bench/run. MORVALEN_FUZZ_BUILD chooses another build folder, MORVALEN_FUZZ_JOBS the build's jobs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${MORVALEN_FUZZ_BUILD:-$repo/build/fuzz}
seconds=${1:-600}
shift || true

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMORVALEN_FUZZ=ON -DMORVALEN_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j"${MORVALEN_FUZZ_JOBS:-6}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for fuzzer in "$build"/fuzzers/*; do targets+=("$(basename "$fuzzer")"); done
fi
mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  seeds=$repo/tests/fuzz/seeds/$target
  log=$build/crashes/$target.log
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=
  echo "fuzzing $target for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzzers/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" "$corpus" ${seeds:+"$seeds"} >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$target failed; the input is in $build/crashes/, the whole output in $log" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  found=$(sed -n 's/^stat::new_units_added: *//p' "$log")
  echo "$target: $runs inputs, $found new in the corpus"
  printf 'RESULT\tfuzz %s\tinputs in %s s, none failing\t%s\t-\t-\t-\n' "$target" "$seconds" "$runs"
done
