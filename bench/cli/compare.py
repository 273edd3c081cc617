#!/usr/bin/env python3
"""Times morvalen-cli dupes -r, the engine's search (duplicate_bench) and jdupes -r on one tree,
checks that all three find the same sets, and tells whether the command line stays within 5 %
of the engine. Ends with the summary lines for bench/run.

usage: compare.py DUPLICATE_BENCH MORVALEN_CLI TREE [RUNS]
"""
import atexit
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from duplicate_sets import blocks  # noqa: E402
from summary import result  # noqa: E402

bench, cli, tree = sys.argv[1], sys.argv[2], sys.argv[3].rstrip("/")
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 15
work = tempfile.mkdtemp(prefix="morvalen-bench-cli-")
atexit.register(shutil.rmtree, work, True)
result_file = os.path.join(work, "engine.txt")


def run(command):
    # The output goes through a pipe, as in a script, and is read whole.
    done = subprocess.run(command, capture_output=True, text=True, errors="surrogateescape")
    if done.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed: {done.stderr}")
    return done.stdout


def run_engine():
    run([bench, tree, result_file])
    with open(result_file, encoding="utf-8", errors="surrogateescape") as f:
        return f.read()


tools = {
    "engine (SearchDuplicates)": run_engine,
    "morvalen-cli dupes -r": lambda: run([cli, "dupes", "-r", "--no-progress", tree]),
    "jdupes -r": lambda: run(["jdupes", "-r", "-q", tree]),
}
times = {name: [] for name in tools}
found = {}
for round_ in range(runs + 1):  # the first round only warms the page cache
    for name, tool in tools.items():
        start = time.perf_counter()
        text = tool()
        elapsed = time.perf_counter() - start
        found[name] = blocks(text)
        if round_ > 0:
            times[name].append(elapsed)

reference = found["engine (SearchDuplicates)"]
for name, sets in found.items():
    if sets != reference:
        sys.exit(f"{name} found {len(sets)} sets, the engine {len(reference)}: results differ")

files = sum(1 for _, _, names in os.walk(tree) for _ in names)
print(f"tree: {files} files, {len(reference)} sets; median of {runs} runs, wall clock per process")
engine = statistics.median(times["engine (SearchDuplicates)"])
print(f"{'tool':28} {'median s':>9} {'best s':>8} {'vs engine':>10}")
for name, values in times.items():
    median = statistics.median(values)
    print(f"{name:28} {median:9.3f} {min(values):8.3f} {median / engine:9.3f}x")
ratio = statistics.median(times["morvalen-cli dupes -r"]) / engine
verdict = "within" if ratio <= 1.05 else "OVER"
print(f"morvalen-cli takes {100 * (ratio - 1):+.1f} % of the engine's time: {verdict} the 5 % allowed")
cli_median = statistics.median(times["morvalen-cli dupes -r"])
jdupes = statistics.median(times["jdupes -r"])
job = f"cli {os.path.basename(tree)}"
result(job, f"dupes -r time, median of {runs}", f"{cli_median:.3f} s", f"engine {engine:.3f} s",
       ratio, 1.05)
result(job, f"dupes -r time, median of {runs}", f"{cli_median:.3f} s", f"jdupes -r {jdupes:.3f} s",
       cli_median / jdupes)
