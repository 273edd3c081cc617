#!/usr/bin/env python3
"""Runs the engine's empty-folder removal and find -delete each on a fresh copy of one tree,
checks that both leave the same tree and prints their times, then the summary line for bench/run.

usage: compare.py EMPTY_FOLDERS_BENCH TREE [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from summary import result  # noqa: E402

bench, master = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
work = tempfile.mkdtemp(prefix="morvalen-bench-folders-")


def remaining(tree):
    return sorted(os.path.relpath(os.path.join(d, n), tree)
                  for d, dirs, files in os.walk(tree) for n in dirs + files)


def engine(tree):
    subprocess.run([bench, tree], check=True, capture_output=True)


def find(tree):
    subprocess.run(["find", tree, "-mindepth", "1", "-depth", "-type", "d", "-empty", "-delete"],
                   check=True)


tools = {"engine (RemoveEmptyFolders)": engine,
         "find -depth -empty -delete": find}
times = {name: [] for name in tools}
left = {}
try:
    for round_ in range(runs + 1):  # the first round only warms the caches
        for name, tool in tools.items():
            tree = os.path.join(work, "tree")
            shutil.rmtree(tree, ignore_errors=True)
            subprocess.run(["cp", "-a", master, tree], check=True)
            start = time.perf_counter()
            tool(tree)
            elapsed = time.perf_counter() - start
            left[name] = remaining(tree)
            if round_:
                times[name].append(elapsed)
finally:
    shutil.rmtree(work, ignore_errors=True)

reference = left["engine (RemoveEmptyFolders)"]
for name, entries in left.items():
    if entries != reference:
        sys.exit(f"{name} leaves {len(entries)} entries, the engine {len(reference)}: differ")
folders = sum(len(dirs) for _, dirs, _ in os.walk(master))
print(f"tree: {folders} folders, {len(reference)} entries left afterwards; "
      f"median of {runs} runs, wall clock per process")
engine_median = statistics.median(times["engine (RemoveEmptyFolders)"])
print(f"{'tool':28} {'median s':>9} {'best s':>8} {'vs engine':>10}")
for name, values in times.items():
    median = statistics.median(values)
    print(f"{name:28} {median:9.3f} {min(values):8.3f} {median / engine_median:9.2f}x")
find_median = statistics.median(times["find -depth -empty -delete"])
result("folders", f"empty folders removed, median of {runs}", f"{engine_median:.3f} s",
       f"find -delete {find_median:.3f} s", engine_median / find_median)
